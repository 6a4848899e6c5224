// The unit's newest row: the columns a dispatcher reads first, then every
// other column the unit reported (the decoded vehicle-bus values among them).
import * as api from './api.js';
import { el, coord, when } from './dom.js';

const first = [
  ['locdatetime', 'Stored'], ['gpsdatetime', 'GPS time'], ['lat', 'Latitude'], ['lon', 'Longitude'],
  ['kph', 'Speed km/h'], ['cogt', 'Course'], ['satuse', 'Satellites'], ['fixstat', 'Fix'],
  ['rawdin', 'Inputs'], ['val0', 'Analogue 0'], ['val1', 'Analogue 1'], ['pwr', 'Supply V'],
  ['bat', 'Battery V'], ['tagid', '1-Wire tag'],
];
const hidden = new Set(['id', 'device_id', 'latituded', 'latitudem', 'longituded', 'longitudem']);

function show(value, key) {
  if (value === null || value === undefined) return '';
  if (key === 'lat' || key === 'lon') return coord(value);
  if (typeof value === 'string' && /^\d{4}-\d\d-\d\dT/.test(value)) return when(value);
  return String(value);
}

export async function renderDetail(target, id) {
  const unit = await api.unitDetail(id);
  const rows = [
    ['Serial', unit.serial], ['Description', unit.description], ['VIN', unit.vin],
    ['Registration', unit.vrn], ['State', unit.state],
  ].map(([name, value]) => el('tr', {}, el('th', { text: name }), el('td', { text: value || '' })));
  const row = unit.row || {};
  const shown = new Set();
  for (const [key, name] of first) {
    shown.add(key);
    if (row[key] !== null && row[key] !== undefined) {
      rows.push(el('tr', { 'data-column': key }, el('th', { text: name }), el('td', { text: show(row[key], key) })));
    }
  }
  for (const [key, value] of Object.entries(row)) {
    if (shown.has(key) || hidden.has(key) || value === null) continue;
    rows.push(el('tr', { 'data-column': key }, el('th', { text: key }), el('td', { text: show(value, key) })));
  }
  if (!unit.row) rows.push(el('tr', {}, el('td', { colspan: 2, text: 'No stored row yet' })));
  target.replaceChildren(el('table', { id: 'detail-table' }, ...rows));
  return unit;
}

// The page: signs in, then shows the fleet on the map and in the list, keeps
// it live over the stream, and opens a unit's newest row, route, messages
// and tachograph downloads in the side panel.
import * as api from './api.js';
import { label } from './dom.js';
import { FleetMap } from './map.js';
import { UnitList } from './list.js';
import { renderDetail } from './detail.js';
import { History } from './history.js';
import { Messages } from './messages.js';
import { Downloads, renderFiles } from './files.js';

const $ = (id) => document.getElementById(id);
let user = null;
let fleet = null;
let list = null;
let history = null;
let messages = null;
let downloads = null;
let selected = null;
let tab = 'detail';
const units = new Map();

function showSignIn(message = '') {
  $('app').hidden = true;
  $('signout').hidden = true;
  $('who').textContent = '';
  $('signin').hidden = false;
  $('signin-error').textContent = message;
}

$('signin').addEventListener('submit', async (event) => {
  event.preventDefault();
  try {
    await api.signIn($('signin-user').value, $('signin-password').value);
    location.reload();
  } catch (error) {
    $('signin-error').textContent = error.status === 429
      ? 'Too many failed attempts; wait a minute.' : error.message;
  }
});

$('signout').addEventListener('click', async () => {
  await api.signOut().catch(() => {});
  location.reload();
});

async function openTab(name) {
  tab = name;
  for (const button of document.querySelectorAll('#tabs button[data-tab]')) {
    button.classList.toggle('active', button.dataset.tab === name);
  }
  for (const t of ['detail', 'history', 'messages', 'files']) $(`tab-${t}`).hidden = t !== name;
  if (name !== 'history') fleet.clearRoute();
  if (name === 'detail') await renderDetail($('tab-detail'), selected);
  if (name === 'history') history.open(selected);
  if (name === 'messages') await messages.open(selected);
  if (name === 'files') await downloads.open(selected);
}

async function select(id) {
  selected = id;
  list.select(id);
  const unit = units.get(id);
  $('panel').hidden = false;
  $('app').classList.add('with-panel');
  $('panel-title').textContent = unit ? `${label(unit)} (${unit.serial})` : '';
  if (unit) fleet.focus(unit);
  await openTab(tab);
}

async function loadUnits() {
  const all = await api.units();
  for (const unit of all) {
    units.set(unit.id, unit);
    fleet.show(unit);
  }
  list.set(all);
  fleet.fitAll();
}

function onLive(row) {
  const unit = units.get(row.unit);
  if (!unit) return;
  unit.last = { time: row.time, lat: row.lat ?? unit.last?.lat ?? null, lon: row.lon ?? unit.last?.lon ?? null,
                kph: row.kph, course: row.course, fix: row.fix };
  unit.online = true;
  fleet.show(unit);
  list.update(unit);
  if (selected === row.unit && tab === 'detail') renderDetail($('tab-detail'), selected).catch(() => {});
}

async function start() {
  try {
    user = await api.me();
  } catch (error) {
    showSignIn(error.status === 401 ? '' : error.message);
    return;
  }
  $('signin').hidden = true;
  $('app').hidden = false;
  $('signout').hidden = false;
  $('who').textContent = `${user.user} (${user.role})`;
  const canChange = user.role !== 'viewer';
  fleet = new FleetMap($('map'), user.tiles, select);
  list = new UnitList($('units'), $('search'), select);
  history = new History(fleet);
  messages = new Messages(canChange);
  downloads = new Downloads(canChange);
  for (const button of document.querySelectorAll('#tabs button[data-tab]')) {
    button.addEventListener('click', () => openTab(button.dataset.tab));
  }
  $('panel-close').addEventListener('click', () => {
    $('panel').hidden = true;
    $('app').classList.remove('with-panel');
    fleet.clearRoute();
    selected = null;
    list.select(null);
  });
  $('files-refresh').addEventListener('click', () => renderFiles(document.querySelector('#files tbody')));
  await loadUnits();
  renderFiles(document.querySelector('#files tbody')).catch(() => {});
  api.live(onLive, (open) => {
    $('live-state').className = open ? 'live-on' : 'live-off';
    $('live-state').dataset.open = open ? '1' : '0';
    if (open) loadUnits().catch(() => {});
  });
  // Offline colours follow the clock even when no row arrives.
  setInterval(() => { for (const unit of units.values()) fleet.show(unit); }, 60 * 1000);
  // Delivery states change on the server's side: the open conversation and
  // download list follow them.
  setInterval(() => {
    if (selected === null || $('panel').hidden) return;
    if (tab === 'messages') messages.load().catch(() => {});
    if (tab === 'files') downloads.load().catch(() => {});
  }, 10 * 1000);
}

start();

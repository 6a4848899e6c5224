// A unit's route between two times, with its stops, and its GPX and CSV
// downloads.
import * as api from './api.js';
import { el, when } from './dom.js';

// datetime-local values are taken as UTC, as everything the fleet stores.
const toIso = (local) => `${local.length === 16 ? `${local}:00` : local}Z`;
const toLocal = (date) => date.toISOString().slice(0, 16);

export class History {
  constructor(map) {
    this.map = map;
    this.from = document.getElementById('route-from');
    this.to = document.getElementById('route-to');
    this.summary = document.getElementById('route-summary');
    this.stopsList = document.getElementById('route-stops');
    this.gpx = document.getElementById('route-gpx');
    this.csv = document.getElementById('route-csv');
    document.getElementById('route-form').addEventListener('submit', (event) => {
      event.preventDefault();
      this.show();
    });
  }

  open(id) {
    this.unit = id;
    const now = new Date();
    if (!this.to.value) this.to.value = toLocal(new Date(now.getTime() + 60 * 1000));
    if (!this.from.value) this.from.value = toLocal(new Date(now.getTime() - 24 * 3600 * 1000));
  }

  async show() {
    const from = toIso(this.from.value);
    const to = toIso(this.to.value);
    try {
      const [points, stops] = await Promise.all([api.positions(this.unit, from, to), api.stops(this.unit, from, to)]);
      this.map.showRoute(points, stops);
      this.summary.textContent = `${points.length} positions, ${stops.length} stops`;
      this.stopsList.replaceChildren(...stops.map((s) =>
        el('li', { text: `${when(s.from)} – ${when(s.to)} (${s.minutes} min)` })));
      for (const [link, format] of [[this.gpx, 'gpx'], [this.csv, 'csv']]) {
        link.href = api.routeFile(this.unit, from, to, format);
        link.hidden = false;
      }
    } catch (error) {
      this.summary.textContent = error.message;
    }
  }
}

// Tachograph files of the driver directory, and a unit's remote downloads.
import * as api from './api.js';
import { el, when } from './dom.js';

export async function renderFiles(tbody) {
  const files = await api.files();
  tbody.replaceChildren(...files.map((f) => el('tr', { 'data-file': f.file },
    el('td', {}, el('a', { href: api.fileUrl(f.file), download: f.file, text: f.file })),
    el('td', { text: f.name }),
    el('td', { text: `${Math.ceil(f.size / 1024)} KiB` }),
    el('td', { text: when(f.time) }),
    el('td', { text: f.state }))));
}

export class Downloads {
  constructor(canOrder) {
    this.body = document.querySelector('#downloads tbody');
    this.error = document.getElementById('download-error');
    const form = document.getElementById('download-form');
    form.hidden = !canOrder;
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      this.error.textContent = '';
      try {
        await api.orderDownload(this.unit, Number(document.getElementById('download-request').value));
        await this.load();
      } catch (error) {
        this.error.textContent = error.message;
      }
    });
  }

  async open(id) {
    this.unit = id;
    await this.load();
  }

  async load() {
    const rows = await api.downloads(this.unit);
    this.body.replaceChildren(...rows.map((d) => el('tr', {},
      el('td', { text: when(d.time) }), el('td', { text: String(d.request) }),
      el('td', { text: d.state }), el('td', { text: d.file || '' }))));
  }
}

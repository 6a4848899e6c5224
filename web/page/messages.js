// The conversation with a unit's driver, and sending a message.
import * as api from './api.js';
import { el, when } from './dom.js';

export class Messages {
  constructor(canSend) {
    this.list = document.getElementById('messages');
    this.text = document.getElementById('message-text');
    this.error = document.getElementById('message-error');
    const form = document.getElementById('message-form');
    form.hidden = !canSend;
    form.addEventListener('submit', async (event) => {
      event.preventDefault();
      this.error.textContent = '';
      try {
        await api.sendMessage(this.unit, this.text.value);
        this.text.value = '';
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
    const rows = await api.messages(this.unit);
    this.list.replaceChildren(...rows.map((m) => el('li', { class: m.direction, 'data-status': m.status },
      m.text,
      el('span', { class: 'meta', text: `${m.direction === 'in' ? 'from' : 'to'} ${m.addr} · ${when(m.time)} · ${m.status}` }))));
    this.list.lastElementChild?.scrollIntoView({ block: 'nearest' });
  }
}

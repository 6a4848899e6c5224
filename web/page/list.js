// The side list of units, with search by serial, description, VIN and
// registration.
import { el, label, coord, stateOf } from './dom.js';

export class UnitList {
  constructor(list, search, onSelect) {
    this.list = list;
    this.search = search;
    this.onSelect = onSelect;
    this.units = new Map();
    this.selected = null;
    search.addEventListener('input', () => this.render());
  }

  set(units) {
    this.units = new Map(units.map((u) => [u.id, u]));
    this.render();
  }

  update(unit) {
    this.units.set(unit.id, unit);
    const item = this.list.querySelector(`li[data-unit="${unit.id}"]`);
    if (item) item.replaceWith(this.item(unit));
  }

  select(id) {
    this.selected = id;
    for (const item of this.list.children) item.classList.toggle('selected', Number(item.dataset.unit) === id);
  }

  matches(unit) {
    const words = this.search.value.trim().toLowerCase();
    if (!words) return true;
    return [unit.serial, unit.description, unit.vin, unit.vrn]
      .some((text) => (text || '').toLowerCase().includes(words));
  }

  item(unit) {
    const state = stateOf(unit.last);
    const where = unit.last && unit.last.lat !== null
      ? `${coord(unit.last.lat)}, ${coord(unit.last.lon)}` : 'no position';
    const item = el('li', { 'data-unit': unit.id, 'data-state': state },
      el('span', { class: `dot ${state}` }),
      el('span', { class: 'label', text: label(unit) }),
      el('span', { class: 'sub', text: `${unit.serial} ${unit.vrn || ''}` }),
      el('span', { class: 'sub position', text: where }));
    if (unit.id === this.selected) item.classList.add('selected');
    item.addEventListener('click', () => this.onSelect(unit.id));
    return item;
  }

  render() {
    const items = [...this.units.values()].filter((u) => this.matches(u))
      .sort((a, b) => label(a).localeCompare(label(b)))
      .map((u) => this.item(u));
    this.list.replaceChildren(...items);
  }
}

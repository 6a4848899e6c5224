// Small DOM helpers. Every text from the API goes in as textContent, never
// as HTML: unit and driver texts may hold markup.

export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes)) {
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

export const label = (unit) => unit.description || unit.vrn || unit.serial;
export const coord = (value) => (value === null || value === undefined ? '' : value.toFixed(6));
export const when = (iso) => (iso ? iso.replace('T', ' ').replace('Z', '') : '');

// The state a marker shows, from the newest row (the server's rule: a row
// within 15 minutes is online; moving from 5 km/h).
export function stateOf(last, now = Date.now()) {
  if (!last || now - Date.parse(last.time) > 15 * 60 * 1000) return 'offline';
  if (!last.fix || last.lat === null) return 'nofix';
  return (last.kph || 0) >= 5 ? 'moving' : 'standing';
}

// The page's one door to VimkoWeb: every call of the JSON API (described at
// /api/openapi.json) and the live stream. Views never call fetch themselves.

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

async function call(method, path, body) {
  const options = { method, headers: {}, credentials: 'same-origin' };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  if (response.status === 204) return null;
  const data = await response.json().catch(() => null);
  if (!response.ok) throw new ApiError(response.status, (data && data.error) || response.statusText);
  return data;
}

const unit = (id) => `/api/units/${encodeURIComponent(id)}`;
const range = (from, to) => `from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}`;

export const signIn = (user, password) => call('POST', '/api/session', { user, password });
export const signOut = () => call('DELETE', '/api/session');
export const me = () => call('GET', '/api/session');
export const units = () => call('GET', '/api/units');
export const unitDetail = (id) => call('GET', unit(id));
export const positions = (id, from, to) => call('GET', `${unit(id)}/positions?${range(from, to)}`);
export const stops = (id, from, to) => call('GET', `${unit(id)}/stops?${range(from, to)}`);
export const routeFile = (id, from, to, format) => `${unit(id)}/positions?${range(from, to)}&format=${format}`;
export const messages = (id) => call('GET', `${unit(id)}/messages`);
export const sendMessage = (id, text) => call('POST', `${unit(id)}/messages`, { text });
export const downloads = (id) => call('GET', `${unit(id)}/downloads`);
export const orderDownload = (id, request) => call('POST', `${unit(id)}/downloads`, { request });
export const files = () => call('GET', '/api/tachograph/files');
export const fileUrl = (file) => `/api/tachograph/files/${encodeURIComponent(file)}`;

// The live stream: `onRow` gets each {unit,time,lat,lon,kph,course,fix};
// `onState` true/false as the socket opens and closes. It reconnects after
// a drop, and `onState(true)` tells the caller to reload what it missed.
export function live(onRow, onState) {
  let stopped = false;
  let socket = null;
  const open = () => {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(`${scheme}//${location.host}/api/live`);
    socket.onopen = () => onState(true);
    socket.onmessage = (event) => {
      try { onRow(JSON.parse(event.data)); } catch (e) { /* a malformed row is skipped */ }
    };
    socket.onclose = () => {
      onState(false);
      if (!stopped) setTimeout(open, 3000);
    };
  };
  open();
  return () => { stopped = true; if (socket) socket.close(); };
}

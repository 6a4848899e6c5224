// The map: one marker per unit, coloured by its state and labelled, and a
// unit's route with its stops. Works without tiles: markers and routes are
// vectors.
import * as L from '/leaflet/leaflet.esm.js';
import { el, label, stateOf } from './dom.js';

const colours = { moving: '#2a9d8f', standing: '#1d6fd8', nofix: '#e9a23b', offline: '#8d99ae' };

export class FleetMap {
  constructor(element, tiles, onSelect) {
    this.map = L.map(element, { preferCanvas: false }).setView([52, 19], 6);
    if (tiles) {
      L.tileLayer(tiles, {
        maxZoom: 19,
        attribution: '&copy; OpenStreetMap contributors',
      }).addTo(this.map);
    }
    this.markers = new Map();
    this.route = L.layerGroup().addTo(this.map);
    this.onSelect = onSelect;
    this.fitted = false;
  }

  // Places or moves the marker of `unit` ({id, description, ..., last}).
  show(unit) {
    const last = unit.last;
    let marker = this.markers.get(unit.id);
    if (!last || last.lat === null || last.lon === null) {
      if (marker) marker.setStyle(this.style(unit));
      return;
    }
    const at = [last.lat, last.lon];
    if (!marker) {
      marker = L.circleMarker(at, this.style(unit));
      marker.bindTooltip(el('span', { text: label(unit) }), {
        permanent: true, direction: 'right', className: 'unit-label', offset: [8, 0],
      });
      marker.on('click', () => this.onSelect(unit.id));
      marker.addTo(this.map);
      this.markers.set(unit.id, marker);
    } else {
      marker.setLatLng(at);
      marker.setStyle(this.style(unit));
    }
    const path = marker.getElement && marker.getElement();
    if (path) {
      path.setAttribute('data-unit', unit.id);
      path.setAttribute('data-position', `${last.lat.toFixed(6)},${last.lon.toFixed(6)}`);
    }
  }

  style(unit) {
    const colour = colours[stateOf(unit.last)];
    return { radius: 8, color: '#fff', weight: 2, fillColor: colour, fillOpacity: 0.95,
             className: `unit-marker unit-${unit.id}` };
  }

  fitAll() {
    const points = [...this.markers.values()].map((m) => m.getLatLng());
    if (points.length && !this.fitted) {
      this.map.fitBounds(L.latLngBounds(points), { padding: [30, 30], maxZoom: 13 });
      this.fitted = true;
    }
  }

  focus(unit) {
    const marker = this.markers.get(unit.id);
    if (marker) this.map.setView(marker.getLatLng(), Math.max(this.map.getZoom(), 12));
  }

  showRoute(points, stops) {
    this.route.clearLayers();
    if (!points.length) return;
    const line = L.polyline(points.map((p) => [p.lat, p.lon]),
                            { color: '#d62828', weight: 3, className: 'route-line' });
    line.addTo(this.route);
    for (const stop of stops) {
      L.circleMarker([stop.lat, stop.lon], { radius: 6, color: '#000', fillColor: '#ffd166',
                                             fillOpacity: 1, className: 'route-stop' })
        .bindTooltip(el('span', { text: `Stop ${stop.minutes} min from ${stop.from}` }))
        .addTo(this.route);
    }
    this.map.fitBounds(line.getBounds(), { padding: [30, 30] });
  }

  clearRoute() { this.route.clearLayers(); }
}

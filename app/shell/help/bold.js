// Guide texts carry **bold** marks: they become <b> elements, the rest stays text.
import { h } from '../dom.js';

export function boldText(t) {
  const out = [];
  String(t ?? '').split('**').forEach((part, i) => {
    if (!part) return;
    out.push(i % 2 ? h('b', { text: part }) : part);
  });
  return out;
}

// A route as shown: the bold menu entries joined by ", then ".
export function routeNodes(route) {
  const out = [];
  route.forEach((r, i) => {
    if (i) out.push(', then ');
    out.push(h('b', { text: r }));
  });
  return out;
}

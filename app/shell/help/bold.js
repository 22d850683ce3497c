// Guide texts carry **bold** marks. They are translated whole (the pack's key keeps
// the marks), then the marks become <b> elements and the rest stays text; whatever
// holds them is marked data-nolang so the page's translator leaves them alone.
import { h } from '../dom.js';

export const T = (s) => (typeof window.tr === 'function' ? window.tr(String(s ?? '')) : String(s ?? ''));

export function boldText(t, translate = true) {
  const out = [];
  (translate ? T(t) : String(t ?? '')).split('**').forEach((part, i) => {
    if (!part) return;
    out.push(i % 2 ? h('b', { text: part }) : part);
  });
  return out;
}

// A route as marked text: the menu entries in bold joined by ", then ".
export const routeMarked = (route) => route.map((r) => '**' + T(r) + '**').join(T(', then '));

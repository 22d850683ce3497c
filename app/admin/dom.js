// Small element builder for the church administration screens. Text always goes in
// as text nodes, never as HTML.
export function h(tag, props, ...kids) {
  const el = document.createElement(tag);
  let value;
  for (const [k, v] of Object.entries(props || {})) {
    if (v == null || v === false) continue;
    if (k === 'class') el.className = v;
    else if (k === 'text') el.textContent = v;
    else if (k === 'value') value = v;
    else if (k === 'dataset') Object.assign(el.dataset, v);
    else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2), v);
    else if (typeof v === 'boolean') el[k] = v;
    else el.setAttribute(k, String(v));
  }
  for (const kid of kids.flat(Infinity)) {
    if (kid == null || kid === false) continue;
    el.append(kid instanceof Node ? kid : String(kid));
  }
  if (value !== undefined) el.value = value;
  return el;
}

export const option = (value, label, selected = false) => h('option', { value, selected }, label);

// A labelled box: the label text above the control.
export const labelled = (text, control, cls = '') => h('label', { class: 'mem-field' + (cls ? ' ' + cls : '') }, h('span', { class: 'mem-lbl' }, text), control);

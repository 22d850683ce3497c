// Small builders of the church administration screens, on the page's element builder.
import { h } from '../../shell/dom.js';

export const option = (value, label, selected = false) => h('option', { value, selected }, label);

// A labelled box: the label text above the control.
export const labelled = (text, control, cls = '') => h('label', { class: 'mem-field' + (cls ? ' ' + cls : '') }, h('span', { class: 'mem-lbl' }, text), control);

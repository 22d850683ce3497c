// A shared sermon laid out as PDF text blocks. htmlBlocks turns the cleaned manuscript
// into blocks (the page does it through a detached document).
const SEP = '   ·   ';

export function sermonBlocks(env, htmlBlocks = () => []) {
  const d = env.data || {};
  const out = [{ text: d.title || 'Sermon', size: 20, bold: true }];
  if (d.scripture) out.push({ text: d.scripture, size: 13, grey: true, before: 4 });
  const meta = [d.topics && d.topics.length ? 'Topics: ' + d.topics.join(', ') : '', d.series && d.series.length ? 'Series: ' + d.series.join(', ') : '',
    env.from && env.from.name ? 'From: ' + env.from.name : ''].filter(Boolean).join(SEP);
  if (meta) out.push({ text: meta, size: 9.5, grey: true, before: 8 });
  const section = (head, ...blocks) => { if (blocks.length) out.push({ text: head, size: 13, bold: true, before: 16 }, ...blocks); };
  const body = (text) => ({ text, before: 4 });
  if (d.summary) section('Summary', body(d.summary));
  const st = d.studio || {};
  if (st.d && st.d.central) section('Central message', body(st.d.central));
  if (st.o) {
    const o = st.o;
    const b = [];
    if (o.intro) b.push(body('Introduction: ' + o.intro));
    let n = 0;
    for (const p of o.points || []) {
      if (!p.t) continue;
      n++;
      b.push({ text: n + '. ' + p.t + (p.refs ? ' (' + p.refs + ')' : ''), size: 11.5, bold: true, before: 8 });
      for (const s of p.subs || []) if (s.t) b.push({ text: '– ' + s.t, indent: 16, before: 2 });
      if (p.ill) b.push({ text: 'Illustration: ' + p.ill, size: 10.5, italic: true, indent: 16, before: 2 });
      if (p.app) b.push({ text: 'Application: ' + p.app, size: 10.5, italic: true, indent: 16, before: 2 });
    }
    if (o.conclusion) b.push({ text: 'Conclusion: ' + o.conclusion, before: 8 });
    section('Outline', ...b);
  }
  if (st.ms) section('Manuscript', ...htmlBlocks(st.ms));
  if (d.notes) section('Notes', body(d.notes));
  return out;
}

// axe-core in the browser tests: its source is put into the page under test (it is a
// test tool, never part of the page), then run over what is on screen with the
// WCAG 2.1 A and AA rules. Each violation comes back as one line naming the rule
// and the elements, so a failing assert says what to fix.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export async function axeViolations(page, { include = null } = {}) {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ content: source });
  return page.evaluate(async (sel) => {
    // A window still fading in reads as low contrast: let finite animations end first.
    const finite = document.getAnimations().filter((a) => a.effect && a.effect.getComputedTiming().endTime !== Infinity);
    await Promise.all(finite.map((a) => a.finished.catch(() => {})));
    const r = await window.axe.run(sel ? { include: [[sel]] } : document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
    });
    return r.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.length}) ${v.nodes.slice(0, 5).map((n) => n.target.join(' ')).join(', ')}`);
  }, include);
}

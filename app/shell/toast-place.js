// Where a message goes so that it covers none of the open window's controls. Pure:
// Node tests import it.

const meets = (a, b) => a.left < b.left + b.width && a.left + a.width > b.left && a.top < b.top + b.height && a.top + a.height > b.top;

// box: the message where the style sheet put it {left, top, width, height}; view:
// {width, height}; keep: the boxes of the controls to leave uncovered. Returns null
// when the message may stay, else {left, top}: the first free spot of bottom centre,
// top centre and the four corners, or the one that covers fewest controls.
export function placeToast(box, view, keep, margin = 16) {
  const hits = (b) => keep.reduce((n, k) => n + (meets(b, k) ? 1 : 0), 0);
  if (!hits(box)) return null;
  const w = box.width;
  const hgt = box.height;
  const mid = Math.max(margin, (view.width - w) / 2);
  const right = Math.max(margin, view.width - w - margin);
  const bottom = Math.max(margin, view.height - hgt - margin);
  const spots = [[mid, margin], [right, bottom], [margin, bottom], [right, margin], [margin, margin]]
    .map(([left, top]) => ({ left, top }));
  let best = null;
  let fewest = hits(box);
  for (const s of spots) {
    const n = hits({ ...s, width: w, height: hgt });
    if (n === 0) return s;
    if (n < fewest) { fewest = n; best = s; }
  }
  return best;
}

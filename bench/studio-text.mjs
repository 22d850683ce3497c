// The 20,000-word manuscript the Studio benchmarks share: headings, paragraphs with
// bold, italic and Bible references, and quotations.

const WORDS = 20000;

export function manuscript() {
  const vocab = ('grace mercy father son far country returned ran embraced feast robe ring sandals joy lost found '
    + 'brother field music dancing angry pleaded celebrate alive again servant hired bread hunger himself').split(' ');
  const parts = [];
  let n = 0;
  let i = 0;
  while (n < WORDS) {
    if (i % 25 === 0) {
      parts.push(`<h2>Part ${i / 25 + 1}</h2>`);
      n += 2;
    }
    const words = [];
    for (let k = 0; k < 20 && n < WORDS; k++, n++) words.push(vocab[(i * 7 + k * 3) % vocab.length]);
    words[3] = `<strong>${words[3]}</strong>`;
    words[9] = `<em>${words[9]}</em>`;
    if (i % 40 === 7) parts.push(`<blockquote><p>${words.join(' ')}</p></blockquote>`);
    else {
      parts.push(`<p>${words.join(' ')} <cite class="bref">Luke 15:${(i % 32) + 1}</cite></p>`);
      n += 2;
    }
    i++;
  }
  return parts.join('');
}

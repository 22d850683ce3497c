import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fold, suggest, pickInto, placeList, MAX_SUGGESTIONS } from '../../app/library/sermons/suggest.js';

const names = (list) => list.map((x) => x.name);

test('folding: case, accents and white space do not matter', () => {
  assert.equal(fold('  Ádvent\t  Sérmons  '), 'advent sermons');
  assert.equal(fold('Ordinary\u00a0Time'), 'ordinary time');
});

test('ranking: names starting with the term first, then names containing every word', () => {
  const opts = ['Easter', 'Lent', 'Advent', 'The Advent hope', 'Pentecost', 'Advent', 'ádvent wreath',
    { name: 'Kingdom parables', sub: 'Matthew 13 advent' }, 'Christmas'];
  const cases = [
    // [text, multi, wanted names]
    ['adv', false, ['Advent', 'ádvent wreath', 'The Advent hope', 'Kingdom parables']],
    ['ADVENT ', false, ['Advent', 'ádvent wreath', 'The Advent hope', 'Kingdom parables']],
    ['hope advent', false, ['The Advent hope']],
    ['ent', false, ['Lent', 'Advent', 'The Advent hope', 'Pentecost', 'ádvent wreath', 'Kingdom parables']],
    ['zzz', false, []],
    ['Pentecost', false, []],
    ['', false, ['Easter', 'Lent', 'Advent', 'The Advent hope', 'Pentecost', 'ádvent wreath', 'Kingdom parables', 'Christmas']],
    ['Easter, Lent, ', true, ['Advent', 'The Advent hope', 'Pentecost', 'ádvent wreath', 'Kingdom parables', 'Christmas']],
    ['easter,adv', true, ['Advent', 'ádvent wreath', 'The Advent hope', 'Kingdom parables']],
    ['Advent, ad', true, ['ádvent wreath', 'The Advent hope', 'Kingdom parables']],
    ['Lent, east', true, ['Easter']],
    ['Lent, easter', true, []],
  ];
  for (const [text, multi, want] of cases) assert.deepEqual(names(suggest(text, opts, multi)), want, JSON.stringify(text));
  assert.deepEqual(suggest('king', opts, false), [{ name: 'Kingdom parables', sub: 'Matthew 13 advent' }]);
});

test('at most 200 suggestions', () => {
  const many = Array.from({ length: 450 }, (_, i) => 'Series ' + i);
  assert.equal(suggest('ser', many, false).length, MAX_SUGGESTIONS);
  assert.equal(suggest('', many, true).length, MAX_SUGGESTIONS);
});

test('picking replaces the term being typed', () => {
  const cases = [
    ['adv', 'Advent', true, 'Advent, '],
    ['Lent,adv', 'Advent', true, 'Lent, Advent, '],
    ['Lent,   adv', 'Advent', true, 'Lent, Advent, '],
    ['Lent, Easter,', 'Advent', true, 'Lent, Easter, Advent, '],
    ['some text', 'Advent', false, 'Advent'],
  ];
  for (const [text, name, multi, want] of cases) assert.equal(pickInto(text, name, multi), want, text);
});

test('placement: below when there is room enough or more room than above', () => {
  const cases = [
    // [room above, room below, list height] -> [below?, height]
    [[500, 300, 400], [true, 240]],
    [[500, 170, 400], [true, 170]],
    [[500, 120, 400], [false, 240]],
    [[100, 120, 400], [true, 120]],
    [[500, 100, 90], [true, 90]],
    [[40, 30, 400], [false, 80]],
    [[600, 60, 60], [true, 60]],
  ];
  for (const [[above, below, want], [down, height]] of cases) {
    assert.deepEqual(placeList({ above, below, want }), { down, height: Math.max(80, height) }, [above, below, want].join());
  }
});

// An edit of the hidden field (a phone keyboard's suggestion, a swipe of
// its space bar, a cut, a caret moved) as the line editor's keys (node, no
// browser): web/keys.js's fieldEditKeys, its keys played on a model of the
// editor's way with them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const { fieldEditKeys } = createRequire(import.meta.url)('../../web/keys.js');

// The line editor as the README's key table has it: a cursor key switches
// insert mode off, Right at the end adds a blank, Backspace takes the
// letter before the cursor (the first one at the start), Ins switches the
// mode, and typing replaces the letter under the
// cursor in overtype or adds it at the end.
function play(text, cursor, insert, keys) {
  for (const step of keys) {
    if (step.text !== undefined) {
      for (const ch of step.text) {
        if (insert || cursor === text.length) text = text.slice(0, cursor) + ch + text.slice(cursor);
        else text = text.slice(0, cursor) + ch + text.slice(cursor + 1);
        ++cursor;
      }
      continue;
    }
    switch (step.key) {
      case 'ArrowLeft': if (cursor > 0) --cursor; insert = false; break;
      case 'ArrowRight': if (cursor < text.length) ++cursor; else text += ' ', ++cursor; insert = false; break;
      case 'Backspace':
        if (text) {
          const at = cursor > 0 ? cursor - 1 : 0;
          text = text.slice(0, at) + text.slice(at + 1);
          cursor = at;
        }
        break;
      case 'Insert': insert = !insert; break;
      default: throw new Error(`a key the editor has no use for here: ${step.key}`);
    }
  }
  return { text, cursor, insert };
}

const left = { key: 'ArrowLeft' }, right = { key: 'ArrowRight' }, ins = { key: 'Insert' };
const back = { key: 'Backspace' };
const times = (n, key) => Array(n).fill(key);
const typed = (text) => ({ text });

test('a field edit becomes the keys that make the same edit at the same place, the editor\'s cursor at the caret', () => {
  const cases = [
    { what: 'a letter typed at the end', was: 'gen', cursor: 3, now: 'gene', caret: 4, keys: [typed('e')] },
    { what: 'a letter taken back at the end', was: 'gene', cursor: 4, now: 'gen', caret: 3, keys: [back] },
    { what: 'a suggestion that changes the first letter', was: 'genesis ', cursor: 8, now: 'Genesis ', caret: 8,
      keys: [...times(7, left), back, ins, typed('G'), ins, ...times(7, right)] },
    { what: 'the same in insert mode', was: 'genesis ', cursor: 8, insert: true, now: 'Genesis ', caret: 8,
      keys: [...times(7, left), back, ins, typed('G'), ins, ...times(7, right)] },
    { what: 'a word completed before the rest of the line', was: 'gen exo', cursor: 3, now: 'genesis exo', caret: 7,
      keys: [ins, typed('esis'), ins] },
    { what: 'the same in insert mode', was: 'gen exo', cursor: 3, insert: true, now: 'genesis exo', caret: 7,
      keys: [typed('esis')] },
    { what: 'a doubled letter typed after the first', was: 'aa', cursor: 1, now: 'aaa', caret: 2, keys: [ins, typed('a'), ins] },
    { what: 'a doubled letter taken back', was: 'aab', cursor: 2, now: 'ab', caret: 1, keys: [back] },
    { what: 'the caret moved back', was: 'genesis', cursor: 7, now: 'genesis', caret: 2, keys: times(5, left) },
    { what: 'the caret moved on', was: 'genesis', cursor: 0, now: 'genesis', caret: 3, keys: times(3, right) },
    { what: 'the caret past the end', was: 'ruth', cursor: 1, now: 'ruth', caret: 99, keys: times(3, right) },
    { what: 'a cut in the middle', was: 'abcdef', cursor: 6, now: 'abef', caret: 2, keys: [left, left, back, back] },
    { what: 'the whole line replaced', was: 'abc', cursor: 3, now: 'xyz', caret: 3, keys: [...times(3, back), typed('xyz')] },
    { what: 'a line typed into an empty one', was: '', cursor: 0, now: 'Ruth', caret: 4, keys: [typed('Ruth')] },
    { what: 'the line emptied', was: 'Ruth', cursor: 4, now: '', caret: 0, keys: times(4, back) },
    { what: 'a word shortened before the cursor', was: 'Leviticus x', cursor: 9, now: 'Lev x', caret: 3, keys: times(6, back) },
    { what: 'a swipe of the space bar: a word corrected and a space', was: 'exodos', cursor: 6, now: 'Exodus ', caret: 7 },
    { what: 'a longer word put over a shorter one mid-line', was: 'jon 2', cursor: 5, now: 'Jonah 2', caret: 5 },
    { what: 'a letter replaced by two after the cursor in insert mode', was: 'abXcd', cursor: 2, insert: true, now: 'abYZcd',
      caret: 4, keys: [right, back, ins, typed('YZ'), ins] },
    { what: 'a letter replaced after the cursor', was: 'abXcd', cursor: 2, now: 'abYcd', caret: 3, keys: [right, back, ins, typed('Y'), ins] },
  ];
  for (const { what, was, cursor, insert = false, now, caret, keys } of cases) {
    const got = fieldEditKeys(was, cursor, insert, now, caret);
    if (keys) assert.deepEqual(got, keys, what);
    const after = play(was, cursor, insert, got);
    assert.equal(after.text, now, `${what}: the line`);
    assert.equal(after.cursor, Math.min(caret, now.length), `${what}: the cursor`);
    if (!got.some((key) => key.key === 'ArrowLeft' || key.key === 'ArrowRight'))
      assert.equal(after.insert, insert, `${what}: the insert mode kept`);
  }
});

test('any edit of a short line, at any cursor and caret, in either mode, ends as the field has it', () => {
  // A fixed sequence of pseudo-random lines over a small alphabet, so that
  // letters repeat and the shared start and end are ambiguous.
  let seed = 22;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const line = () => Array.from({ length: next(7) }, () => 'ab '[next(3)]).join('');
  for (let i = 0; i < 5000; ++i) {
    const was = line(), now = line();
    const cursor = next(was.length + 1), caret = next(now.length + 1), insert = next(2) === 1;
    const got = fieldEditKeys(was, cursor, insert, now, caret);
    const after = play(was, cursor, insert, got);
    const label = JSON.stringify({ was, cursor, insert, now, caret, got });
    assert.equal(after.text, now, label);
    assert.equal(after.cursor, caret, label);
    if (!got.some((key) => key.key === 'ArrowLeft' || key.key === 'ArrowRight')) assert.equal(after.insert, insert, label);
  }
});

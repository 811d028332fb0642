// The help as each browser gets it (node, no browser): web/help.js's
// helpHtml over the facts a browser can give, each answer checked for the
// keys it promises and for those it must not.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const { helpHtml } = createRequire(import.meta.url)('../../web/help.js');

// The help's words, its markup left out.
const words = (facts) => helpHtml(facts).replace(/<[^>]*>/g, '');

const desktop = { touch: false, fullScreen: true, keyboardLock: false, mac: false, quitKey: false };
const cases = [
  { name: 'Chromium on Linux or Windows: Keyboard Lock in full screen',
    facts: { ...desktop, keyboardLock: true },
    says: ['outside full screen so do Ctrl+T, Ctrl+W and Ctrl+N', 'Full screen hands the whole keyboard',
           'hold Esc to leave it', 'Shift+Tab', 'Ctrl+Shift+V'],
    not: ['Ctrl+Q', 'in full screen too', 'Esc leaves full screen', 'Tap'] },
  { name: 'Firefox on Linux: no Keyboard Lock, Ctrl+Q quits',
    facts: { ...desktop, quitKey: true },
    says: ['so do Ctrl+T, Ctrl+W, Ctrl+N and Ctrl+Q, which quits the browser, in full screen too',
           'Esc leaves full screen; Ctrl+U clears the line'],
    not: ['hands the whole keyboard', 'hold Esc', 'outside full screen'] },
  { name: 'Firefox or WebKit elsewhere: no Keyboard Lock',
    facts: desktop,
    says: ['so do Ctrl+T, Ctrl+W and Ctrl+N, in full screen too', 'Esc leaves full screen'],
    not: ['Ctrl+Q', 'hands the whole keyboard', 'hold Esc'] },
  { name: 'no full screen at all',
    facts: { ...desktop, fullScreen: false, keyboardLock: true },
    says: ['so do Ctrl+T, Ctrl+W and Ctrl+N.', 'Key labels does what Ctrl+T does'],
    not: ['full screen', 'Full screen'] },
  { name: 'a Mac: the browser\'s keys are Command chords',
    facts: { ...desktop, mac: true, keyboardLock: true },
    says: ['Ctrl with every letter', '\u2318 chords stay the browser\u2019s', '\u2318V', 'hold Esc'],
    not: ['Ctrl+W', 'Ctrl+T,', 'Ctrl+Shift+V', 'Alt and Meta'] },
  { name: 'a phone: taps and the key row',
    facts: { ...desktop, touch: true, keyboardLock: true },
    says: ['Tap the screen for the keyboard', 'key row', 'Ctrl+C: stop the quiz',
           'Full screen gives the quiz the whole display', 'press and hold the screen'],
    not: ['Shift+Tab', 'Ctrl+W', 'Ctrl+Shift+V', 'Ctrl+End', 'hold Esc', 'Key labels'] },
  { name: 'a phone without full screen (an iPhone)',
    facts: { ...desktop, touch: true, fullScreen: false },
    says: ['Tap the screen', 'key row'],
    not: ['Full screen', 'Shift+Tab'] },
];

test('the help promises the keys this browser leaves to the quiz, and no others', () => {
  for (const { name, facts, says, not } of cases) {
    const text = words(facts);
    for (const phrase of says) assert.ok(text.includes(phrase), `${name}: says "${phrase}":\n${text}`);
    for (const phrase of not) assert.ok(!text.includes(phrase), `${name}: does not say "${phrase}":\n${text}`);
  }
});

test('the help\'s markup: paragraphs and one list, every key marked as a key', () => {
  for (const { name, facts } of cases) {
    const html = helpHtml(facts);
    assert.equal(html.match(/<ul>/g)?.length, 1, name);
    assert.match(html, /^<p>.*<\/p>$/, name);
    assert.doesNotMatch(html, /[{}]|<p><\/p>|<\/li><p>|<\/p><li>/, name);
    // Every list item within the list.
    assert.equal(html.replace(/<ul>(<li>.*?<\/li>)+<\/ul>/, '').includes('<li>'), false, name);
  }
});

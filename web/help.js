// The help under or beside the screen, true for the browser in front of
// the player: which keys this browser leaves to the page and which it
// keeps, whether full screen hands the page the whole keyboard (Keyboard
// Lock) or Esc leaves it; on a phone, taps and the key row by the screen
// instead of chords.

// The help's markup for `facts`: `touch` (a phone or tablet, its pointer a
// finger), `fullScreen` (the page may go full screen), `keyboardLock`
// (full screen gives the page the browser's own keys and Esc), `mac` (the
// browser's keys are Command chords, Ctrl with any letter is the page's),
// `quitKey` (Ctrl+Q quits the browser: Firefox on Linux).
function helpHtml(facts) {
  const locked = facts.fullScreen && facts.keyboardLock;
  const kept = '{Ctrl+T}, {Ctrl+W}' + (facts.quitKey ? ', {Ctrl+N} and {Ctrl+Q}, which quits the browser' : ' and {Ctrl+N}');
  // A line of its own is a paragraph, one starting with '*' an item of a
  // list; a key's name between braces is a key.
  const lines = [
    (facts.touch ? 'Tap the screen for the keyboard; the key row by the screen has the keys a phone\u2019s ' +
      'keyboard lacks. ' : '') + 'Type your answer and press Enter. Editing keys:',
    '*{Left}, {Right}: a character; {Ctrl+Left}, {Ctrl+Right}: a word',
    '*{Home}, {End}: the start, the end of the line',
    '*{Backspace}, {Del}: delete; ' + (facts.touch ? '' : '{Ctrl+End}: to the end; ') + '{Esc}: the whole line',
    '*{Ins}: insert or type over; {Tab}: blanks to the next tab stop; {Ctrl+C}: stop the quiz',
  ].concat(facts.touch ? [
    (facts.fullScreen ? 'Full screen gives the quiz the whole display. ' : '') + 'To paste, press and hold the screen.',
  ] : [
    'While you play the quiz keeps Ctrl with ' + (facts.mac ? 'every' : 'a') + ' letter (Ctrl+R is its Ins), ' +
      'Tab, Esc, the arrows, Home, End and the Page keys; F1 to F12, zoom, ' +
      (facts.mac ? 'Option and \u2318 chords stay the browser\u2019s.'
        : 'Alt and Meta chords stay the browser\u2019s, and ' +
          (locked ? 'outside full screen so do ' + kept + '. <b>Full screen</b> hands the whole keyboard to the quiz.'
                  : 'so do ' + kept + (facts.fullScreen ? ', in full screen too.' : '.')) +
          ' <b>Key labels</b> does what Ctrl+T does, and {End} what Ctrl+N does.') +
      (!facts.fullScreen ? '' : locked ? ' In full screen hold {Esc} to leave it.'
        : ' In full screen {Esc} leaves full screen; {Ctrl+U} clears the line as Esc does.'),
    '{Shift+Tab} takes the keyboard to these buttons, {Tab} from the last one or a click on the screen back ' +
      'to the quiz. Paste with ' + (facts.mac ? '\u2318V' : 'Ctrl+Shift+V, Shift+Ins') + ' or a right-click on the ' +
      'screen; drag over the screen to select, and copy with ' + (facts.mac ? '\u2318C' : 'Ctrl+Ins') +
      ' or the right-click\u2019s menu.',
  ]);
  return lines.map((line) => line[0] === '*' ? '<li>' + line.slice(1) + '</li>' : '<p>' + line + '</p>').join('')
    .replace(/(<li>.*?<\/li>)+/g, '<ul>$&</ul>').replace(/\{(.+?)\}/g, '<kbd>$1</kbd>');
}

// The room: the help written into `element` for this browser, `touch()`
// saying whether its pointer is a finger; what it gives writes it again
// (when the pointer changes: a tablet's keyboard taken off or put on).
function createHelp(element, touch) {
  const agent = navigator.userAgent;
  function write() {
    // The control's name gives its chord only where there is a keyboard.
    const labels = document.getElementById('key-labels');
    if (labels) labels.textContent = touch() ? 'Key labels' : 'Key labels (Ctrl+T)';
    element.innerHTML = helpHtml({
      touch: touch(),
      fullScreen: document.fullscreenEnabled === true,
      keyboardLock: !!(navigator.keyboard && navigator.keyboard.lock),
      mac: /^Mac/.test(navigator.platform) || /Macintosh/.test(agent),
      quitKey: /Firefox\//.test(agent) && /Linux/.test(agent) && !/Android/.test(agent),
    });
  }
  write();
  return write;
}

if (typeof module === 'object') module.exports = { helpHtml: helpHtml };

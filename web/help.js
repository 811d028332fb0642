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
  const k = (key) => '<kbd>' + key + '</kbd>';
  const list = (items) => '<ul>' + items.map((item) => '<li>' + item + '</li>').join('') + '</ul>';
  if (facts.touch) {
    return '<p>Tap the screen for the keyboard, type your answer and press its Enter key. ' +
      'The key row by the screen has the keys a phone\u2019s keyboard lacks:</p>' +
      list([
        k('Left') + ', ' + k('Right') + ': a character; ' + k('Ctrl+Left') + ', ' + k('Ctrl+Right') + ': a word',
        k('Home') + ', ' + k('End') + ': the start, the end of the line; ' + k('Del') + ': the character under the cursor',
        k('Esc') + ': the whole line; ' + k('Ins') + ': insert or type over; ' + k('Tab') + ': blanks to the next tab stop',
        k('Ctrl+C') + ': stop the quiz',
      ]) +
      (facts.fullScreen ? '<p>Full screen gives the quiz the whole display.</p>' : '') +
      '<p>To paste, press and hold the screen.</p>';
  }
  const escInFullScreen = !facts.fullScreen ? ''
    : facts.keyboardLock ? ' In full screen hold ' + k('Esc') + ' to leave it.'
    : ' In full screen ' + k('Esc') + ' leaves full screen; ' + k('Ctrl+U') + ' clears the line as Esc does.';
  let browserKeys;
  if (facts.mac) {
    browserKeys = 'F1 to F12, zoom, Option and \u2318 chords stay the browser\u2019s.';
  } else {
    const kept = ['Ctrl+T', 'Ctrl+W', 'Ctrl+N'].concat(facts.quitKey ? ['Ctrl+Q'] : []).map(k);
    const keptList = kept.slice(0, -1).join(', ') + ' and ' + kept[kept.length - 1];
    const locked = facts.fullScreen && facts.keyboardLock;
    browserKeys = 'F1 to F12, zoom, Alt and Meta chords stay the browser\u2019s, and ' +
      (locked ? 'outside full screen so do ' + keptList
              : 'so do ' + keptList + (facts.quitKey ? ', which quits the browser' : '') +
                (facts.fullScreen ? ', in full screen too' : '')) + '. ' +
      (locked ? '<b>Full screen</b> hands the whole keyboard to the quiz. ' : '') +
      '<b>Key labels</b> does what Ctrl+T does, and ' + k('End') + ' what Ctrl+N does.';
  }
  return '<p>Type your answer and press Enter. Editing keys:</p>' +
    list([
      k('Left') + ', ' + k('Right') + ': a character; ' + k('Ctrl+Left') + ', ' + k('Ctrl+Right') + ': a word',
      k('Home') + ', ' + k('End') + ': the start, the end of the line',
      k('Backspace') + ', ' + k('Del') + ': delete; ' + k('Ctrl+End') + ': to the end; ' + k('Esc') + ': the whole line',
      k('Ins') + ': insert or type over; ' + k('Ctrl+C') + ': stop the quiz',
    ]) +
    '<p>While you play the quiz keeps Ctrl with ' + (facts.mac ? 'every' : 'a') + ' letter (Ctrl+R is its Ins), ' +
    'Tab, Esc, the arrows, Home, End and the Page keys; ' + browserKeys + escInFullScreen + '</p>' +
    '<p>' + k('Shift+Tab') + ' takes the keyboard to these buttons, ' + k('Tab') + ' from the last one or a ' +
    'click on the screen back to the quiz. Paste with ' +
    (facts.mac ? '\u2318V' : 'Ctrl+Shift+V, Shift+Ins') + ' or the browser\u2019s menu. ' +
    'While an answer is half typed the browser asks before the page is closed.</p>';
}

// The room: the help written into `element` for this browser, `touch()`
// saying whether its pointer is a finger; what it gives writes it again
// (when the pointer changes: a tablet's keyboard taken off or put on).
function createHelp(element, touch) {
  const agent = navigator.userAgent;
  function write() {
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

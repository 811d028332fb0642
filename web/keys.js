// The keyboard: key events to the program, the page's own controls'
// keys left to them, a paste typed as type-ahead, and an edit of the
// hidden field (a phone's keyboard, an input method) turned into the line
// editor's keys.  Without the keyboard's focus the screen is dimmed.

// The keys that take the line editor from line `was` (its cursor at
// `cursor`, in insert mode when `insert`) to the field's text `now`, with
// the cursor at the field's caret (`selectionEnd`, or the end of its
// selection).  Each key is { key } (a keydown's key name) or { text }
// (typed text).  The change is the shortest span between what the two
// texts share at their start and at their end; where a repeated letter
// leaves that ambiguous, the span ends at the caret, as a typed or
// deleted letter does.  The editor's ways are followed: a cursor key
// switches insert mode off, typing in overtype replaces the letter under
// the cursor (and adds at the end of the line), Ins switches the mode.
// The mode is the one the editor had unless the cursor moved.
function fieldEditKeys(was, cursor, insert, now, selectionEnd) {
  const keys = [];
  const caret = Math.max(0, Math.min(selectionEnd, now.length));
  const shortest = Math.min(was.length, now.length);
  // What the two share at their end, first no further back than the caret.
  let end = 0;
  while (end < shortest && end < now.length - caret &&
         was[was.length - 1 - end] === now[now.length - 1 - end]) ++end;
  let start = 0;
  while (start < shortest - end && was[start] === now[start]) ++start;
  while (end < shortest - start && was[was.length - 1 - end] === now[now.length - 1 - end]) ++end;
  const removed = was.length - start - end;
  const added = now.slice(start, now.length - end);
  let at = Math.min(cursor, was.length), length = was.length, overtype = !insert;
  // Left or Right for each character (never Right past the end, where
  // the editor adds a blank).
  const moveTo = (to) => {
    if (to === at) return;
    for (let n = Math.abs(to - at); n > 0; --n) keys.push({ key: to < at ? 'ArrowLeft' : 'ArrowRight' });
    at = to;
    overtype = true;
  };
  // Typed at the cursor without taking the letters after it.
  const put = (text) => {
    if (!text) return;
    const switchOn = overtype && at < length;
    if (switchOn) keys.push({ key: 'Insert' });
    keys.push({ text: text });
    if (switchOn) keys.push({ key: 'Insert' });
  };
  if (removed > 0 && at === start + removed) {
    // Taken back from the cursor, as Backspace does.
    for (let n = removed; n > 0; --n) keys.push({ key: 'Backspace' });
    at = start;
    length -= removed;
    put(added);
  } else if (removed > 0 || added) {
    moveTo(start);
    // Over the letters that go in overtype; the rest put in, the letters
    // left over deleted.
    const over = overtype ? Math.min(removed, added.length) : 0;
    if (over > 0) keys.push({ text: added.slice(0, over) });
    at += over;
    put(added.slice(over));
    for (let n = removed - over; n > 0; --n) keys.push({ key: 'Delete' });
  }
  if (removed > 0 || added) {
    at = start + added.length;
    length = now.length;
  }
  moveTo(caret);
  return keys;
}

// The room: its state is whether the screen has the keyboard's focus.
// `program` is the conductor's way into the program: key(key, code,
// modifiers) (true when the page should keep the key from the browser),
// text(text), ready(); `line()` gives the editor's line as the field
// had it ({ text, cursor, insert }); `restoreField()` puts it back in the
// field; `wake()` is the first gesture (for sound).
function createKeys(field, program, line, restoreField, caretUnknown, wake) {
  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.metaKey ? 8 : 0) |
           (event.getModifierState && event.getModifierState('AltGraph') ? 16 : 0);
  }

  function focus() { field.focus({ preventScroll: true }); }

  // The page's own buttons and switches keep Tab, Shift+Tab, Enter, Space,
  // the arrows and the modifiers; a character or an editing key typed on
  // one goes back to the quiz.
  function isPageControl(target) {
    return target instanceof HTMLButtonElement || target instanceof HTMLInputElement ||
           target instanceof HTMLAnchorElement || target instanceof HTMLSelectElement;
  }
  function backToQuiz(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    return (event.key.length === 1 && event.key !== ' ') || event.key === 'Backspace' ||
           event.key === 'Delete' || event.key === 'Home' || event.key === 'End';
  }

  function onKeyDown(event) {
    if (!program.ready()) return;
    if (event.target !== field && isPageControl(event.target)) {
      if (!backToQuiz(event)) return;
      focus();
    } else if (document.activeElement !== field) {
      focus();
    }
    // An input method or a phone keyboard: its text comes as input events.
    if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
    wake();
    if (program.key(event.key, event.code, modifiersOf(event))) event.preventDefault();
  }

  // An edit of the field that came without a keydown of its own (a phone's
  // on-screen keyboard, an input method's finished text, the browser's
  // Cut or Delete) goes to the editor as its keys; the field then shows
  // the program's line again, until the screen that follows.
  function takeFieldEdit() {
    const was = line();
    const now = field.value;
    if (now === was.text) return;
    const caret = field.selectionEnd;
    restoreField();
    if (!program.ready()) return;
    for (const key of fieldEditKeys(was.text, was.cursor, was.insert, now, caret)) {
      if (key.text) program.text(key.text);
      else program.key(key.key, key.key, 0);
    }
  }

  function onPaste(event) {
    if (!program.ready()) return;
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    event.preventDefault();
    if (text) program.text(text);
  }

  function focusChanged() {
    const focused = document.activeElement === field &&
                    (typeof document.hasFocus !== 'function' || document.hasFocus());
    document.body.classList.toggle('away', !focused);
  }

  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('paste', onPaste);
  field.addEventListener('input', (event) => { if (!event.isComposing) takeFieldEdit(); });
  field.addEventListener('compositionend', takeFieldEdit);
  field.addEventListener('focus', focusChanged);
  field.addEventListener('focus', caretUnknown);
  field.addEventListener('select', caretUnknown);
  field.addEventListener('pointerdown', caretUnknown);
  field.addEventListener('blur', focusChanged);
  window.addEventListener('focus', focusChanged);
  window.addEventListener('blur', focusChanged);
  focus();
  focusChanged();

  return { focus: focus };
}

if (typeof module === 'object') module.exports = { fieldEditKeys: fieldEditKeys };

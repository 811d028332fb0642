// The keyboard: key events to the program, the page's own controls'
// keys left to them, a paste typed as type-ahead, and an edit of the
// hidden field (a phone's keyboard, an input method) turned into the line
// editor's keys.  Without the keyboard's focus the screen is dimmed.

// The keys that take the line editor from line `was` (its cursor at
// `cursor`, in insert mode when `insert`) to the field's text `now`, with
// the cursor at the field's caret (`caret`: its selection's end).  Each
// key is { key } (a keydown's key name) or { text } (typed text).  The
// change is the span between what the two texts share at their start and
// at their end; where a repeated letter leaves that ambiguous, the span
// ends at the caret, as a typed or deleted letter does.  The span's old
// letters are taken back from its end with Backspace, its new ones typed
// in insert mode (Ins on and off again around them where the editor is in
// overtype with letters after the cursor), and the cursor goes to the
// caret with Left or Right (never Right past the end, where the editor
// adds a blank).  A cursor key switches insert mode off, as the editor
// does; otherwise the mode stays as it was.
function fieldEditKeys(was, cursor, insert, now, caret) {
  const keys = [];
  caret = Math.max(0, Math.min(caret, now.length));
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
  let at = Math.min(cursor, was.length);
  const moveTo = (to) => {
    if (at !== to) insert = false;
    for (; at !== to; at += to < at ? -1 : 1) keys.push({ key: to < at ? 'ArrowLeft' : 'ArrowRight' });
  };
  if (removed || added) {
    moveTo(start + removed);
    for (; at > start; --at) keys.push({ key: 'Backspace' });
    const switchOn = added && !insert && end > 0;
    if (switchOn) keys.push({ key: 'Insert' });
    if (added) keys.push({ text: added });
    if (switchOn) keys.push({ key: 'Insert' });
    at += added.length;
  }
  moveTo(caret);
  return keys;
}

// The room: key events to the program (`program`: key(key, code,
// modifiers), true when the page should keep the key from the browser;
// text(text); ready(); waiting(): it waits for a key of a run), the
// field's edits and caret moves too, read against what the speech room
// wrote in it, and the phone's key row; `insert()` says whether the
// editor is in insert mode, `wake()` is a gesture of the player's (for
// sound); the clipboard room is told of keys, pastes and edits.  Its
// state: when a pointer on the field last put its caret; the rest is the
// page's: the field's focus, and the screen dimmed without it.
function createKeys(speech, program, insert, wake, clipboard) {
  const field = speech.field;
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

  // WebKitGTK names the key of Shift+Tab (GDK's ISO_Left_Tab)
  // "Unidentified"; its code still says Tab.
  function keyOf(event) {
    return event.key === 'Unidentified' && event.code === 'Tab' ? 'Tab' : event.key;
  }

  function onKeyDown(event) {
    if (!program.ready()) return;
    clipboard.keyDown(event);
    if (event.target !== field && isPageControl(event.target)) {
      if (!backToQuiz(event)) return;
      focus();
    } else if (document.activeElement !== field) {
      focus();
    }
    // An input method or a phone keyboard: its text comes as input events.
    const key = keyOf(event);
    if (event.isComposing || key === 'Unidentified' || key === 'Process') return;
    wake();
    if (program.key(key, event.code, modifiersOf(event))) event.preventDefault();
  }

  // An edit of the field that came without a keydown of its own (a phone's
  // on-screen keyboard, an input method's finished text, the browser's
  // Cut or Delete) goes to the editor as its keys; the field then shows
  // the program's line again, until the screen that follows.
  function takeFieldEdit() {
    const was = speech.fieldText(), cursor = speech.entry.cursor;
    if (clipboard.tookEdit()) return;
    const now = field.value;
    if (now === was) return;
    const caret = field.selectionEnd;
    speech.restoreField();
    if (!program.ready()) return;
    for (const key of fieldEditKeys(was, cursor, insert(), now, caret)) {
      if (key.text) program.text(key.text);
      else program.key(key.key, key.key, 0);
    }
  }

  // The keyboard's own caret moves (a swipe of the space bar, a phone
  // keyboard's arrows, the caret dragged): the editor's cursor goes to the
  // field's caret, with the cursor keys that take it there.  Only over
  // the program's line, with no edit of the field pending, while the
  // program waits for a key (its line and cursor are then the field's);
  // a caret a tap on the field put down is put back instead.
  let pointedAt = -Infinity;
  function takeCaretMove() {
    if (document.activeElement !== field || !program.ready() || !program.waiting() || !speech.entry.active) return;
    const text = speech.fieldText(), cursor = speech.entry.cursor;
    const caret = field.selectionEnd;
    if (field.value !== text || field.selectionStart !== caret || caret === cursor) return;
    speech.caretUnknown();
    if (performance.now() - pointedAt < 1000) return;
    for (const key of fieldEditKeys(text, cursor, insert(), text, caret)) program.key(key.key, key.key, 0);
  }
  function pointerDown() {
    pointedAt = performance.now();
    speech.caretUnknown();
  }
  function pointerDone() {
    pointedAt = -Infinity;
    speech.restoreField();
  }

  // The key row: each button a key of the line editor, as its keydown
  // gives it (`data-key`, with Ctrl where `data-ctrl`).  A press never
  // takes the focus from the field, so that a phone keeps its keyboard up.
  function onKeyRowClick(event) {
    const button = event.target.closest('button');
    if (!button) return;
    event.stopPropagation();
    if (document.activeElement !== field) focus();
    if (!program.ready()) return;
    wake();
    const key = button.dataset.key;
    program.key(key, key.length === 1 ? 'Key' + key.toUpperCase() : key, 'ctrl' in button.dataset ? 2 : 0);
  }

  // Text with a line break put into the field at once (the one-line field
  // would take the break out): typed as it is, a break as Enter, like a
  // paste.  Taken before the field has it where the browser says what is
  // coming, otherwise from the input event, the field given back.
  const hasBreak = (event) => typeof event.data === 'string' && /[\r\n]/.test(event.data);
  function onBeforeInput(event) {
    if (!hasBreak(event) || !program.ready()) return;
    event.preventDefault();
    program.text(event.data);
  }
  function onInput(event) {
    if (event.isComposing) return;
    if (!hasBreak(event)) {
      takeFieldEdit();
      return;
    }
    speech.restoreField();
    if (program.ready()) program.text(event.data);
  }

  function onPaste(event) {
    if (!program.ready()) return;
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    event.preventDefault();
    clipboard.done();
    if (text) program.text(text);
  }

  function focusChanged() {
    const focused = document.activeElement === field &&
                    (typeof document.hasFocus !== 'function' || document.hasFocus());
    document.body.classList.toggle('away', !focused);
  }

  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('paste', onPaste);
  field.addEventListener('beforeinput', onBeforeInput);
  field.addEventListener('input', onInput);
  field.addEventListener('compositionend', takeFieldEdit);
  field.addEventListener('focus', focusChanged);
  field.addEventListener('focus', speech.caretUnknown);
  field.addEventListener('select', speech.caretUnknown);
  field.addEventListener('pointerdown', pointerDown);
  field.addEventListener('click', pointerDone);
  field.addEventListener('pointercancel', pointerDone);
  document.addEventListener('selectionchange', takeCaretMove);
  const keyRow = document.getElementById('keys');
  const keepFocus = (event) => event.preventDefault();
  keyRow.addEventListener('pointerdown', keepFocus);
  keyRow.addEventListener('mousedown', keepFocus);
  keyRow.addEventListener('click', onKeyRowClick);
  field.addEventListener('blur', focusChanged);
  window.addEventListener('focus', focusChanged);
  window.addEventListener('blur', focusChanged);
  focus();
  focusChanged();

  return { focus: focus };
}

if (typeof module === 'object') module.exports = { fieldEditKeys: fieldEditKeys };

// The clipboard, as a web terminal has it.  The hidden field is under the
// pointer at a right-click, a middle-click or a long press on the screen
// (it follows a mouse over the screen, and is moved there at the press),
// so that the browser's menu there is a text field's, with Paste, and a
// middle-click's paste lands in it; a key puts it back on the cursor.  The
// screen keeps the keyboard's focus through any click.  A drag with the mouse selects cells on the
// screen (row by row, as text runs), marked over the canvas; the field
// then holds their text, selected, so that the menu's Copy and the
// browser's copy keys (Ctrl+Insert) copy it, and a copy event gets it.
// Its state: the selection's two ends, and whether the field holds its
// text.
function createClipboard(screen, speech, canvasElement) {
  const kLongPressMs = 350;
  const field = speech.field;
  const cells = canvasElement.parentElement;
  const marks = cells.appendChild(document.createElement('div'));
  marks.id = 'selection';
  marks.setAttribute('aria-hidden', 'true');
  let anchor = -1, end = -1;  // the selection's cells (row-major from 0); -1: none
  let dragging = false, dragged = false;
  let holding = false;        // the field holds the selection's text
  let pressTimer = 0;

  // The cell at a point of the window, within the screen.
  function cellAt(x, y) {
    const box = canvasElement.getBoundingClientRect();
    const column = Math.min(Math.max(Math.floor((x - box.left) / box.width * screen.width), 0), screen.width - 1);
    const row = Math.min(Math.max(Math.floor((y - box.top) / box.height * screen.height), 0), screen.height - 1);
    return row * screen.width + column;
  }

  function selected() { return anchor >= 0 && end >= 0 && anchor !== end; }

  // The selected cells' text: each row's part, its trailing blanks left
  // out, one line a row.
  function selectedText() {
    const from = Math.min(anchor, end), to = Math.max(anchor, end), width = screen.width;
    const lines = [];
    for (let row = Math.floor(from / width); row <= Math.floor(to / width); ++row) {
      const first = row === Math.floor(from / width) ? from % width : 0;
      const last = row === Math.floor(to / width) ? to % width : width - 1;
      lines.push(speech.cells(row, first, last + 1).replace(/\s+$/, ''));
    }
    return lines.join('\n');
  }

  // The selection marked over the canvas, a box a row, in shares of the
  // screen so that it follows the canvas's size.
  function mark() {
    marks.replaceChildren();
    if (!selected()) return;
    const from = Math.min(anchor, end), to = Math.max(anchor, end), width = screen.width;
    for (let row = Math.floor(from / width); row <= Math.floor(to / width); ++row) {
      const first = row === Math.floor(from / width) ? from % width : 0;
      const last = row === Math.floor(to / width) ? to % width : width - 1;
      const box = marks.appendChild(document.createElement('div'));
      box.style.left = (first / width * 100) + '%';
      box.style.width = ((last - first + 1) / width * 100) + '%';
      box.style.top = (row / screen.height * 100) + '%';
      box.style.height = (100 / screen.height) + '%';
    }
  }

  // The field holds the selection's text, all of it selected.
  function hold() {
    if (!selected()) return;
    const text = selectedText();
    field.value = text;
    field.setSelectionRange(0, text.length);
    holding = true;
  }

  // The field under the point, as the menu or the paste that follows
  // finds it there.
  // A click that was pressed on the screen (or on the field over it) is
  // the screen's (`onClick`), wherever the browser sends it: a press on
  // the canvas let go on the field goes to what holds both.
  let pressed = false;
  document.addEventListener('pointerdown', () => { pressed = false; }, true);
  // (The screen's box: the cells and the border about them, not the
  // controls it may hold.)
  cells.parentElement.addEventListener('pointerdown', (event) => {
    if (event.target === cells.parentElement && event.isPrimary && event.button === 0) pressed = true;
  });
  document.addEventListener('click', () => {
    if (!pressed) return;
    pressed = false;
    clipboard.onClick();
  });

  function moveField(x, y) {
    speech.placeFieldAt(x, y);
    field.focus({ preventScroll: true });
    // Laid out there now, before the browser looks for the menu's target.
    field.getBoundingClientRect();
  }

  const clipboard = {
    onClick: () => {},
    // Whether the click that ends now was a drag that selected.
    tookClick() {
      const was = dragged;
      dragged = false;
      return was;
    },
    // A key, a paste or the next screen: the selection is done with, the
    // field is the line's again and back on the cursor.
    done() {
      if (holding) {
        holding = false;
        speech.restoreField();
      }
      if (anchor >= 0) {
        anchor = end = -1;
        mark();
      }
      if (speech.fieldUnderPointer) speech.placeField();
    },
    // An edit of the field while it holds the selection (the menu's Cut or
    // Delete) changes nothing of the line: true when so taken.
    tookEdit() {
      if (!holding) return false;
      hold();
      return true;
    },
    // A key that copies (Ctrl+Insert), or a modifier alone, keeps the
    // selection; any other ends it.
    keyDown(event) {
      const copies = event.key === 'Insert' && event.ctrlKey && !event.shiftKey;
      if (!copies && !['Control', 'Shift', 'Alt', 'Meta', 'AltGraph'].includes(event.key)) clipboard.done();
    },
  };

  // The screen keeps the focus through a click of any button (no dimming
  // after a middle-click), and shows no selection of its own.
  // The field is a part of the screen to the pointer: on the cursor's
  // cell, or under a mouse that is over the screen (so that a right or
  // middle button finds it there at once, whenever the browser looks).
  const both = (type, handler) => {
    cells.addEventListener(type, handler);
    field.addEventListener(type, handler);
  };
  both('mousedown', (event) => event.preventDefault());
  both('pointerdown', (event) => {
    if (event.isPrimary && event.button === 0) pressed = true;
    if (!screen.width) return;
    clearTimeout(pressTimer);
    if (event.pointerType === 'touch') {
      // A long press: the field is under the finger before the browser's
      // menu comes.
      const x = event.clientX, y = event.clientY;
      pressTimer = setTimeout(() => moveField(x, y), kLongPressMs);
      return;
    }
    if (event.button === 0) {
      clipboard.done();
      anchor = end = cellAt(event.clientX, event.clientY);
      dragging = true;
      dragged = false;
      cells.setPointerCapture(event.pointerId);
    } else if (event.button === 1 || event.button === 2) {
      moveField(event.clientX, event.clientY);
      if (event.button === 2) hold();
    }
  });
  both('pointermove', (event) => {
    if (event.pointerType === 'touch') {
      clearTimeout(pressTimer);
      return;
    }
    if (!dragging) {
      // A mouse over the screen, no button down: the field under it (a
      // key puts it back on the cursor, before an input method looks).
      if (event.buttons === 0 && event.pointerType === 'mouse' && screen.width && !holding)
        speech.placeFieldAt(event.clientX, event.clientY);
      return;
    }
    const cell = cellAt(event.clientX, event.clientY);
    if (cell === end) return;
    end = cell;
    dragged = true;
    mark();
  });
  const endDrag = () => {
    clearTimeout(pressTimer);
    if (!dragging) return;
    dragging = false;
    if (selected()) hold();
    else anchor = end = -1;
  };
  both('pointerup', endDrag);
  both('pointercancel', endDrag);
  // Out of the screen, the field goes back on the cursor.
  cells.addEventListener('pointerleave', (event) => {
    if (event.pointerType === 'mouse' && !holding && !dragging && speech.fieldUnderPointer) speech.placeField();
  });
  // A menu without a right button's press before it (a long press, the
  // keyboard's menu key): the field under the point now, where the
  // browser looks for what the menu is for.
  both('contextmenu', (event) => {
    if (!screen.width) return;
    moveField(event.clientX, event.clientY);
    hold();
  });
  const copy = (event) => {
    if (!selected() || !event.clipboardData) return;
    event.clipboardData.setData('text/plain', selectedText());
    event.preventDefault();
  };
  document.addEventListener('copy', copy);
  field.addEventListener('cut', copy);

  return clipboard;
}

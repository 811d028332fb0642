// What a screen reader gets: the screen's rows as text, the live region
// that reads new rows out, and the hidden text field that holds the line
// being entered with its caret at the editor's cursor.  The field sits on
// the cursor's cell, as a terminal places its input method's window: a
// phone keeps that spot in view above its keyboard, and the input
// method's suggestions appear at the cursor.  Its state: the glyphs'
// text, the rows' elements and what each last said, the entry (the
// program's line and cursor at its last wait for a key), the rows that
// asked for the line, and what the field holds as the page last wrote it.
function createSpeech(screen, canvasElement, cellBox) {
  const field = document.getElementById('keyboard');
  const region = document.getElementById('announcements');
  let glyphText = [];   // code page 437 byte -> its glyph as a string
  let rows = [];        // the screen text's row elements
  let spoken = [];      // what each row last said in the live region
  // The rows that asked for the line ({ row, text }, top to bottom): those
  // read out with a new entry, each kept while its row still says it, so
  // that a question asked again after "Redo from start" still describes
  // the field, until the screen shows another.
  let asking = [];
  const entry = { active: false, text: '', cursor: 0, fresh: false };
  // What the field holds as the page last wrote it; an edit by a phone
  // keyboard or an input method is told apart from it.  Its selection is
  // not read back after a key (in a focused field that costs a layout):
  // the caret is where it was last put (`fieldCursor`; -1 once the
  // browser or the player may have moved it), or at the end of a value
  // just written.
  let fieldText = '';
  let fieldCursor = -1;

  // The glyphs of a row's cells from `from` to `to` (columns from 0).
  function rowGlyphs(row, from, to) {
    let text = '';
    for (let column = from; column < to; ++column)
      text += glyphText[screen.cells[(row * screen.width + column) * 2]];
    return text;
  }
  function rowText(row) { return rowGlyphs(row, 0, screen.width).trim(); }

  function setField(text, cursor) {
    fieldText = text;
    let caret = fieldCursor;
    if (field.value !== text) {
      field.value = text;
      caret = text.length;
    }
    if (caret !== cursor) field.setSelectionRange(cursor, cursor);
    fieldCursor = cursor;
  }

  // Rows the live region announces: a row whose text is new (the entry's
  // own text left out, so typing is not read back as whole rows), each
  // once; in the screen that comes with a new entry every changed row is
  // read, so that a question or prompt asked again is heard again.
  function speakRows() {
    const said = [];
    const fresh = entry.fresh;
    entry.fresh = false;
    // Where the entry's text stands: from (startRow, startColumn) on.
    let startRow = -1, startColumn = 0, endRow = -1;
    if (entry.active) {
      const width = screen.width;
      const offset = (screen.cursor.row - 1) * width + (screen.cursor.column - 1) - entry.cursor;
      startRow = Math.floor(offset / width);
      startColumn = offset - startRow * width;
      endRow = Math.floor((offset + Math.max(entry.text.length - 1, 0)) / width);
    }
    // A row's text, the entry's own left out.
    const textOf = (row) => row === startRow ? rowGlyphs(row, 0, startColumn).trim()
      : row > startRow && row <= endRow ? '' : rowText(row);
    const saidRows = [];
    const asked = asking.length;
    // With a new entry every row that asked for the last is looked at again
    // (the last entry's own row has its line now).
    if (fresh) asking = asking.filter((line) => textOf(line.row) === line.text);
    for (const row of screen.rows) {
      const text = textOf(row);
      asking = asking.filter((line) => line.row !== row || line.text === text);
      if (text === '') {
        spoken[row] = '';
        continue;
      }
      if (text === spoken[row] && !fresh) continue;
      spoken[row] = text;
      said.push(text);
      saidRows.push(row);
    }
    for (const text of said) {
      const line = document.createElement('p');
      line.textContent = text;
      region.appendChild(line);
    }
    while (region.childElementCount > 40) region.firstElementChild.remove();
    if (fresh) {
      asking = asking.filter((line) => !saidRows.includes(line.row))
        .concat(saidRows.map((row, i) => ({ row: row, text: said[i] })))
        .sort((a, b) => a.row - b.row);
    } else if (asking.length === asked) {
      return;
    }
    // The field is described by what asked for the line; the screen is
    // named by it.
    const about = asking.map((line) => line.text).join(' ');
    document.getElementById('entry-about').textContent = about;
    canvasElement.setAttribute('aria-label', 'The quiz\u2019s screen: ' + about);
  }

  // No line is being entered: the field holds none.
  function endEntry() {
    entry.active = false;
    entry.text = '';
    entry.cursor = 0;
  }

  // The field at (left, top) of the window, `width` x `height`: placed from
  // the page's top left corner, or from a positioned box holding it (the
  // screen in full screen).
  function putField(left, top, width, height) {
    let baseX = window.scrollX, baseY = window.scrollY;
    const holder = field.offsetParent;
    if (holder && holder !== document.body && holder !== document.documentElement) {
      const holderBox = holder.getBoundingClientRect();
      baseX = holder.scrollLeft - holderBox.left - holder.clientLeft;
      baseY = holder.scrollTop - holderBox.top - holder.clientTop;
    }
    field.style.left = (left + baseX) + 'px';
    field.style.top = (top + baseY) + 'px';
    field.style.width = Math.max(1, width) + 'px';
    field.style.height = Math.max(1, height) + 'px';
  }

  const speech = {
    field: field,
    entry: entry,

    // The glyph of each code page 437 byte, from the program.
    setGlyphs(glyphOf) {
      glyphText = [];
      for (let byte = 0; byte < 256; ++byte) glyphText.push(String.fromCodePoint(glyphOf(byte)));
    },

    // A row element for each of the screen model's rows.
    setUp() {
      const text = document.getElementById('screen-text');
      text.replaceChildren();
      rows = [];
      spoken = [];
      for (let row = 0; row < screen.height; ++row) {
        rows.push(text.appendChild(document.createElement('div')));
        spoken.push('');
      }
    },

    // The program's line at a wait for a key (code page 437 bytes), its
    // cursor, and whether it is a new entry.  The field gets it with the
    // screen that follows, once the canvas has the key's change.
    setEntry(bytes, cursor, fresh) {
      let text = '';
      for (let i = 0; i < bytes.length; ++i) text += glyphText[bytes[i]];
      entry.active = true;
      entry.text = text;
      entry.cursor = cursor;
      if (fresh) entry.fresh = true;
    },

    // The screen model's changes told.  The page's layout is read before
    // anything of it is changed: the field is placed first, then the rows
    // get their text, and last the field its line (in a focused field
    // that lays the page out at once, with all of the key's changes).  A
    // hidden cursor ends the entry, and empties the field.
    show() {
      if (screen.cursorMoved) speech.placeField();
      const ended = screen.cursor.shape === 0 && entry.active;
      if (ended) endEntry();
      for (const row of screen.rows) {
        const text = rowText(row);
        if (rows[row].textContent !== text) rows[row].textContent = text;
      }
      speakRows();
      if (ended) setField('', 0);
      else if (entry.active) setField(entry.text, entry.cursor);
    },

    // The program's run is over (or failed): no line is being entered.
    endEntry() {
      endEntry();
      setField('', 0);
    },

    // The field on the cursor's cell as laid out now (`cellBox(row,
    // column)`: a cell's box in the window, on the lens where it shows).
    placeField() {
      if (!screen.width) return;
      const cell = cellBox(Math.min(Math.max(screen.cursor.row, 1), screen.height),
                           Math.min(Math.max(screen.cursor.column, 1), screen.width));
      putField(cell.left, cell.top, cell.width, cell.height);
      speech.fieldUnderPointer = false;
    },
    // The field under a point of the window (a pointer's), 20 px square
    // about it, for the browser's menu or paste there.
    placeFieldAt(x, y) {
      putField(x - 10, y - 10, 20, 20);
      speech.fieldUnderPointer = true;
    },
    fieldUnderPointer: false,

    // The glyphs of a row's cells from `from` to `to` (columns from 0).
    cells: rowGlyphs,

    // What the field held as the page last wrote it.
    fieldText() { return fieldText; },
    // The field's text is the program's line again, its caret at the
    // editor's cursor.
    restoreField() {
      fieldCursor = -1;
      setField(fieldText, entry.cursor);
    },
    // The browser or the player may have put the field's caret elsewhere:
    // it is put back at the next screen.
    caretUnknown() { fieldCursor = -1; },
  };
  return speech;
}

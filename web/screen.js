// The screen model: the cells, the cursor and the size the program last
// showed, and what changed since the screen before, row by row.  The
// rooms that show it (the canvas, the screen's text) read it; only the
// conductor's `show` changes it.
function createScreen() {
  const screen = {
    width: 0,
    height: 0,
    cells: new Uint8Array(0),  // two bytes a cell, character then attribute
    cursor: { row: 1, column: 1, shape: 0 },  // from 1; shape 0 hidden, 1 underline, 2 half block
    // What the last `take` changed.
    resized: false,
    cursorMoved: false,
    rows: [],                  // the rows with a changed cell, top to bottom, from 0
    first: new Int16Array(0),  // a changed row's first and last changed column, from 0
    last: new Int16Array(0),
    anyBlinking: false,        // a cell has the blink bit
  };

  // Takes the program's cells (`fresh`, two bytes a cell) and cursor;
  // a new size counts every cell as changed.
  screen.take = function (fresh, width, height, cursorRow, cursorColumn, shape) {
    const old = screen.cursor;
    screen.resized = width !== screen.width || height !== screen.height;
    if (screen.resized) {
      screen.width = width;
      screen.height = height;
      screen.cells = new Uint8Array(width * height * 2);
      screen.first = new Int16Array(height);
      screen.last = new Int16Array(height);
    }
    screen.cursorMoved = cursorRow !== old.row || cursorColumn !== old.column || shape !== old.shape;
    if (screen.cursorMoved) screen.cursor = { row: cursorRow, column: cursorColumn, shape: shape };
    const cells = screen.cells, all = screen.resized;
    const rows = [];
    let anyBlinking = false;
    for (let row = 0, i = 0; row < height; ++row) {
      let first = -1, last = -1;
      for (let column = 0; column < width; ++column, i += 2) {
        const ch = fresh[i], attr = fresh[i + 1];
        if (attr & 128) anyBlinking = true;
        if (!all && ch === cells[i] && attr === cells[i + 1]) continue;
        cells[i] = ch;
        cells[i + 1] = attr;
        if (first < 0) first = column;
        last = column;
      }
      if (first < 0) continue;
      rows.push(row);
      screen.first[row] = first;
      screen.last[row] = last;
    }
    screen.rows = rows;
    screen.anyBlinking = anyBlinking;
  };

  return screen;
}

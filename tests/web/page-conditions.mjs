// Expressions the browser tests evaluate in the game's page, whatever drives the browser.

// A game screen point (pixels from the lower left of the drawing buffer) in page CSS pixels.
export function cssPointExpression([px, py]) {
  return `(() => { const c = document.getElementById("canvas"); const r = c.getBoundingClientRect();
    return [r.left + ${px} * r.width / c.width, r.top + r.height - ${py} * r.height / c.height]; })()`;
}

// True once the data folder's files, as they are now, are in IndexedDB (where IDBFS keeps them:
// the database named after the folder, one record per path with its change time).
export const storedInIndexedDbExpression = `new Promise((done) => {
  const want = {};
  for (const n of FS.readdir("/data")) if (n !== "." && n !== ".." && FS.isFile(FS.stat("/data/" + n).mode))
    want["/data/" + n] = FS.stat("/data/" + n).mtime.getTime();
  const open = indexedDB.open("/data");
  open.onerror = () => done(false);
  open.onsuccess = () => {
    const db = open.result;
    let left = Object.keys(want).length, ok = true;
    if (!left) { db.close(); done(true); return; }
    const store = db.transaction("FILE_DATA", "readonly").objectStore("FILE_DATA");
    for (const key of Object.keys(want)) {
      const get = store.get(key);
      get.onsuccess = () => { ok = ok && !!get.result && new Date(get.result.timestamp).getTime() === want[key]; if (--left === 0) { db.close(); done(ok); } };
      get.onerror = () => { ok = false; if (--left === 0) { db.close(); done(false); } };
    }
  };
})`;

// The script half of WebPage (linked with --pre-js): the data folder in the browser's storage
// (saved when the game commits a write, half a second after any other change, and when the page
// is hidden; a frame that writes nothing costs nothing), sound started at the player's first
// gesture, the start's steps (WebPage::Later), and the hooks the page and its tests use, all on
// `Module.webPage`. The page defines `Module` and `Module.webPage` with its `appName` (for
// messages), `error(text)` and `firstFrame()`; what it leaves out does nothing.
var webPage = (Module["webPage"] = Module["webPage"] || {});
["error", "firstFrame"].forEach(function (name) {
  if (typeof webPage[name] !== "function") webPage[name] = function () {};
});
var webPageName = webPage["appName"] || "the page";
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  // The player's settings live in /data, kept in IndexedDB: loaded before main() runs.
  FS.mkdir("/data");
  FS.mount(IDBFS, {}, "/data");
  addRunDependency("webPage-data");
  FS.syncfs(true, function (err) {
    if (err) console.warn(webPageName + ": could not load the saved data:", err);
    // Only changes made from here on are the game's (loading wrote every file).
    watchData();
    removeRunDependency("webPage-data");
  });
});

// Every change under /data passes through one of these file system calls (the program's
// writes, truncations, renames, removals, new files and folders, changed times): each marks the
// folder changed, so that a save is due only after a change and nothing is scanned to find one.
// Argument kinds: "p" a path or a node, "s" a stream, "f" a file descriptor.
var webPageDataWatched = {
  mknod: "p", symlink: "-p", rename: "pp", rmdir: "p", unlink: "p", chmod: "p", chown: "p",
  truncate: "p", utime: "p", ftruncate: "f", fchmod: "f", fchown: "f", write: "s", allocate: "s", msync: "s",
};
function watchData() {
  function inData(kind, arg) {
    var path = null;
    try {
      if (kind === "f") path = FS.getStream(arg) ? FS.getStream(arg).path : null;
      else if (kind === "s") path = arg ? arg.path : null;
      else if (typeof arg === "string") path = PATH_FS.resolve(arg);
      else if (arg && arg.node_ops) path = FS.getPath(arg);
    } catch (e) {
      return true;  // unsure: a save too many is harmless, one too few is not
    }
    return typeof path === "string" && (path === "/data" || path.indexOf("/data/") === 0);
  }
  Object.keys(webPageDataWatched).forEach(function (name) {
    var kinds = webPageDataWatched[name], call = FS[name];
    if (typeof call !== "function") return;
    FS[name] = function () {
      for (var i = 0; i < kinds.length; i++)
        if (kinds[i] !== "-" && inData(kinds[i], arguments[i])) {
          webPage["dataChanged"]();
          break;
        }
      return call.apply(this, arguments);
    };
  });
}

// The steps of WebPage::Later that have no delay, a task each in the order given: messages the
// page sends itself, which the browser does not hold back as it does timeouts set from timeouts.
(function () {
  var steps = [], channel = new MessageChannel();
  channel.port1.onmessage = function () {
    try {
      _sk_web_run_later(steps.shift());
    } catch (e) {
      // The step that starts the frames leaves the program by unwinding its stack, as main() does.
      if (e !== "unwind") throw e;
    }
  };
  webPage["soon"] = function (step) {
    steps.push(step);
    channel.port2.postMessage(0);
  };
})();

(function () {
  var saving = null;
  var again = false;
  // Saves /data to IndexedDB; resolves when done. Calls made during a save make one more.
  function save() {
    if (saving) {
      again = true;
      return saving;
    }
    saving = new Promise(function (resolve) {
      FS.syncfs(false, function (err) {
        if (err) console.warn(webPageName + ": could not save the data:", err);
        resolve(!err);
      });
    }).then(function (ok) {
      saving = null;
      if (again) {
        again = false;
        return save();
      }
      return ok;
    });
    return saving;
  }
  webPage["save"] = save;
  webPage["saves"] = 0;  // saves started, for the tests
  // A save for every change: at the latest `delay` ms after it, one for all the changes made
  // meanwhile. The folder is marked saved as the save starts: a change during it makes another.
  var changed = false;
  var due = null, dueAt = 0;
  function saveWithin(delay) {
    var at = Date.now() + delay;
    if (due !== null) {
      if (dueAt <= at) return;
      clearTimeout(due);
    }
    dueAt = at;
    due = setTimeout(function () {
      due = null;
      if (!changed) return;
      changed = false;
      webPage["saves"]++;
      save();
    }, delay);
  }
  // Any change of the folder (watchData): saved half a second later (IndexedDB is slow to
  // write, so not at every write), once the frames run.
  webPage["dataChanged"] = function () {
    changed = true;
    if (running) saveWithin(500);
  };
  // Asked by the game after each committed write (DataSync): one save for all the asks of a
  // frame, started once the frame's code has run.
  webPage["saveSoon"] = function () {
    changed = true;
    saveWithin(0);
  };
  // A hook of the game (WebPage::SetHook): its text answer parsed as JSON.
  webPage["call"] = function (name, argument) {
    var text = ccall("sk_web_call", "string", ["string", "string"], [name, argument === undefined ? "" : String(argument)]);
    return JSON.parse(text);
  };
  // OpenAL's audio contexts, suspended while the page is hidden.
  webPage["sound"] = function (on) {
    if (typeof AL === "undefined" || !AL.contexts) return;
    for (var id in AL.contexts) {
      var c = AL.contexts[id];
      if (c && c.audioCtx) on ? c.audioCtx.resume() : c.audioCtx.suspend();
    }
  };
  // The audio contexts' states ("" before the first gesture made one).
  webPage["soundState"] = function () {
    var states = [];
    if (typeof AL !== "undefined" && AL.contexts)
      for (var id in AL.contexts) if (AL.contexts[id] && AL.contexts[id].audioCtx) states.push(AL.contexts[id].audioCtx.state);
    return states.join(",");
  };
  // Browsers start sound only from a user's gesture, and phones count the end of a touch, not
  // its start (where emscripten listens). The first gesture makes the sound device (an audio
  // context made before it would only be refused, with a warning); every tap after that
  // resumes it until the sound runs.
  var running = false;
  var gestured = false;
  function unlockSound() {
    if (!gestured) {
      gestured = true;
      if (running) _sk_web_first_gesture();
    }
    if (document.visibilityState === "visible") webPage["sound"](true);
  }
  ["touchend", "pointerup", "mousedown", "keydown"].forEach(function (name) {
    document.addEventListener(name, unlockSound, true);
  });
  // The frames start (WebPage::RunFrames).
  webPage["started"] = function () {
    running = true;
    if (gestured) _sk_web_first_gesture();
    // What the start wrote (a new settings file, a file set aside) is saved now.
    if (changed) saveWithin(500);
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "hidden") save();
    });
    window.addEventListener("pagehide", save);
  };
})();

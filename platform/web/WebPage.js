// The script half of WebPage (linked with --pre-js): the data folder in the browser's storage
// (saved when the game commits a write, half a second after any other change, and when the page
// is hidden), sound started at the player's first gesture, and the hooks the page and its tests
// use, all on `Module.webPage`. The page defines `Module` and `Module.webPage` with its `appName`
// (for messages), `error(text)` and `firstFrame()`; what it leaves out does nothing.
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
    removeRunDependency("webPage-data");
  });
});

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
  // Asked by the game after each committed write (DataSync): one save for all the asks of a
  // frame, started once the frame's code has run.
  var soon = null;
  webPage["saveSoon"] = function () {
    if (soon !== null) return;
    soon = setTimeout(function () {
      soon = null;
      savedStamp = stamp();
      save();
    }, 0);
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
  // What the data folder holds: names, sizes and change times; a change means a save is due.
  function stamp() {
    var out = "";
    try {
      FS.readdir("/data").forEach(function (name) {
        if (name === "." || name === "..") return;
        var st = FS.stat("/data/" + name);
        out += name + ":" + st.size + ":" + st.mtime.getTime() + ";";
      });
    } catch (e) {
      out = String(e);
    }
    return out;
  }
  var savedStamp = null;
  function saveIfChanged() {
    var now = stamp();
    if (now !== savedStamp) {
      savedStamp = now;
      save();
    }
  }
  // The frames start (WebPage::RunFrames).
  webPage["started"] = function () {
    running = true;
    if (gestured) _sk_web_first_gesture();
    // Saved soon after each write (IndexedDB is slow to write, so not at every write).
    savedStamp = stamp();
    setInterval(saveIfChanged, 500);
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "hidden") save();
    });
    window.addEventListener("pagehide", save);
  };
})();

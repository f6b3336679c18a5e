// The JavaScript side of LastingStorage.cpp: the regular files of one folder of the page's file
// system kept across visits, each as one record of the browser's IndexedDB (database named after
// the folder, object store "FILE_DATA", key the file's path, {timestamp: Date, mode, contents:
// Uint8Array}: the records emscripten's IDBFS kept, so earlier visits' progress is read back) and,
// written at once with every save, as a copy in the page's localStorage, which a page that goes
// away straight after a save still keeps while IndexedDB's write is lost with it. A record the
// page cannot use (a timestamp that is no date, a mode that is no file, contents that are no
// bytes) is dropped with one line and saved anew; a failing IndexedDB never holds the saves up.
// Module.planecareStorage is its state, for tests.
mergeInto(LibraryManager.library, {
  $PlanecareStorage__deps: ['$FS'],
  $PlanecareStorage: {
    STORE: 'FILE_DATA',
    // A file larger than this is not copied into localStorage (a store is a few lines).
    COPY_LIMIT: 65536,
    // How long the page waits for IndexedDB at the start before it goes on without it.
    OPEN_PATIENCE_MS: 3000,
    FILE_MODE: 33188, // a regular file, rw-r--r--
    s: null, // {folder, db, syncing, again, syncs, failures}

    // The regular files of the folder to keep: not the temporaries of a save under way, not the
    // lock file.
    kept: function (name) {
      return name.indexOf('.tmp.') < 0 && !/\.lock$/.test(name);
    },

    copyKey: function (path) { return 'planecare:' + path; },

    localFiles: function () {
      var P = PlanecareStorage;
      var files = {};
      FS.readdir(P.s.folder).forEach(function (name) {
        if (name === '.' || name === '..' || !P.kept(name)) return;
        var path = P.s.folder + '/' + name;
        var stat = FS.stat(path);
        if (FS.isFile(stat.mode)) {
          files[path] = { time: stat.mtime.getTime(), contents: FS.readFile(path) };
        }
      });
      return files;
    },

    toText: function (bytes) {
      var out = '';
      for (var i = 0; i < bytes.length; i += 8192) {
        out += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      }
      return out;
    },

    fromText: function (text) {
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i) & 0xff;
      return bytes;
    },

    // localStorage, or null where the page may not use it (some private windows).
    local: function () {
      try {
        return window.localStorage || null;
      } catch (e) {
        return null;
      }
    },

    // The copies in localStorage: path -> {time, contents}; a copy that is not one is dropped.
    copies: function () {
      var P = PlanecareStorage;
      var ls = P.local();
      var found = {};
      if (!ls) return found;
      var prefix = P.copyKey(P.s.folder + '/');
      var keys = [];
      for (var i = 0; i < ls.length; i++) {
        var key = ls.key(i);
        if (key !== null && key.indexOf(prefix) === 0) keys.push(key);
      }
      keys.forEach(function (key) {
        var path = key.substring('planecare:'.length);
        try {
          var copy = JSON.parse(ls.getItem(key));
          if (typeof copy.time !== 'number' || !isFinite(copy.time) ||
              typeof copy.text !== 'string' || path.indexOf('/', prefix.length) >= 0) {
            throw new Error('not a copy of a file');
          }
          found[path] = { time: copy.time, contents: P.fromText(copy.text) };
        } catch (e) {
          err('W/store: dropped the copy the page kept of ' + path + ' (' + e.message + ')');
          ls.removeItem(key);
        }
      });
      return found;
    },

    // What the record holds when the page can use it as a file of the folder, else why not.
    checkRecord: function (key, record) {
      var P = PlanecareStorage;
      if (typeof key !== 'string' || key.indexOf(P.s.folder + '/') !== 0 ||
          key.indexOf('/', P.s.folder.length + 1) >= 0) {
        return 'not a file of ' + P.s.folder;
      }
      if (!record || typeof record !== 'object') return 'not a record';
      var time = record.timestamp instanceof Date ? record.timestamp.getTime() : NaN;
      if (!isFinite(time)) return 'its timestamp is not a date';
      if (typeof record.mode !== 'number' || !FS.isFile(record.mode)) {
        return typeof record.mode === 'number' && FS.isDir(record.mode) ?
          'a directory, not a file' : 'its mode is not a file\'s';
      }
      var contents = record.contents;
      if (contents instanceof ArrayBuffer) contents = new Uint8Array(contents);
      if (!(contents instanceof Uint8Array)) return 'its contents are not bytes';
      return { time: time, contents: contents };
    },

    fail: function (what, e) {
      var P = PlanecareStorage;
      P.s.failures++;
      err('W/store: ' + what + ' (' + (e && e.message ? e.message : e) + ')');
    },

    // Copies the kept files into localStorage now, and drops the copies of files gone.
    copyNow: function (files) {
      var P = PlanecareStorage;
      var ls = P.local();
      if (!ls) return;
      var prefix = P.copyKey(P.s.folder + '/');
      try {
        for (var i = ls.length - 1; i >= 0; i--) {
          var key = ls.key(i);
          if (key !== null && key.indexOf(prefix) === 0 &&
              !(key.substring('planecare:'.length) in files)) {
            ls.removeItem(key);
          }
        }
        Object.keys(files).forEach(function (path) {
          var f = files[path];
          if (f.contents.length <= P.COPY_LIMIT) {
            ls.setItem(P.copyKey(path), JSON.stringify({ time: f.time, text: P.toText(f.contents) }));
          }
        });
      } catch (e) {
        if (!P.s.copyFailed) {
          P.s.copyFailed = true;
          P.fail('cannot copy ' + P.s.folder + ' into the page\'s storage', e);
        }
      }
    },

    // Writes the kept files into IndexedDB, one write at a time, and removes the records of files
    // gone. Whatever fails clears the state, says so in one line, and the next save tries again.
    syncNow: function (files) {
      var P = PlanecareStorage;
      var s = P.s;
      if (!s.db) return;
      if (s.syncing) {
        s.again = true;
        return;
      }
      s.syncing = true;
      var finished = false;
      var done = function (e) {
        if (finished) return;
        finished = true;
        s.syncing = false;
        s.syncs++;
        if (e) P.fail('cannot keep ' + s.folder + ' in the browser', e);
        if (s.again) {
          s.again = false;
          try {
            P.syncNow(P.localFiles());
          } catch (e2) {
            P.fail('cannot read ' + s.folder, e2);
          }
        }
      };
      try {
        var tx = s.db.transaction([P.STORE], 'readwrite');
        var store = tx.objectStore(P.STORE);
        tx.oncomplete = function () { done(null); };
        tx.onerror = function (e) { e.preventDefault(); done(tx.error || 'the write failed'); };
        tx.onabort = function () { done(tx.error || 'the write was aborted'); };
        Object.keys(files).forEach(function (path) {
          store.put({ timestamp: new Date(files[path].time), mode: P.FILE_MODE,
            contents: files[path].contents }, path);
        });
        var keys = store.getAllKeys(IDBKeyRange.bound(s.folder + '/', s.folder + '/\uffff'));
        keys.onsuccess = function () {
          try {
            keys.result.forEach(function (key) {
              if (!(key in files)) store.delete(key);
            });
          } catch (e) {
            done(e);
          }
        };
      } catch (e) {
        done(e);
      }
    },

    // Opens the database (made with its object store on a first visit); calls back with it, or
    // with null without IndexedDB, each time after one line.
    open: function (callback) {
      var P = PlanecareStorage;
      var answered = false;
      var answer = function (db, why) {
        if (answered) {
          if (db) db.close();
          return;
        }
        answered = true;
        if (!db) {
          err('W/store: cannot keep ' + P.s.folder + ' in the browser\'s IndexedDB (' + why +
            '); kept in the page\'s storage only');
        }
        callback(db);
      };
      setTimeout(function () { answer(null, 'it did not answer'); }, P.OPEN_PATIENCE_MS);
      try {
        var req = indexedDB.open(P.s.folder);
        req.onupgradeneeded = function () {
          var db = req.result;
          if (!db.objectStoreNames.contains(P.STORE)) {
            db.createObjectStore(P.STORE).createIndex('timestamp', 'timestamp', { unique: false });
          }
        };
        req.onsuccess = function () {
          var db = req.result;
          if (!db.objectStoreNames.contains(P.STORE)) {
            db.close();
            answer(null, 'its database holds no ' + P.STORE);
            return;
          }
          // Another page asking for a newer version gets it; this one saves in localStorage on.
          db.onversionchange = function () {
            db.close();
            if (P.s.db === db) P.s.db = null;
          };
          answer(db, '');
        };
        req.onerror = function (e) {
          e.preventDefault();
          answer(null, req.error ? req.error.message : 'it cannot be opened');
        };
      } catch (e) {
        answer(null, e.message || e);
      }
    },

    // The records of the folder: path -> {time, contents}; the records the page cannot use are
    // deleted, each with one line.
    readRecords: function (db, callback) {
      var P = PlanecareStorage;
      var found = {};
      var dropped = 0;
      var answered = false;
      var answer = function (e) {
        if (answered) return;
        answered = true;
        if (e) P.fail('cannot read what the browser kept in ' + P.s.folder, e);
        callback(found, dropped);
      };
      try {
        var tx = db.transaction([P.STORE], 'readwrite');
        var store = tx.objectStore(P.STORE);
        var range = IDBKeyRange.bound(P.s.folder + '/', P.s.folder + '/\uffff');
        var cursor = store.openCursor(range);
        cursor.onsuccess = function () {
          var c = cursor.result;
          if (!c) return;
          var checked = P.checkRecord(c.primaryKey, c.value);
          if (typeof checked === 'string') {
            err('W/store: dropped what the browser kept at ' + c.primaryKey + ' (' + checked +
              '); it is saved anew');
            dropped++;
            c.delete();
          } else {
            found[c.primaryKey] = checked;
          }
          c.continue();
        };
        tx.oncomplete = function () { answer(null); };
        tx.onerror = function (e) { e.preventDefault(); answer(tx.error || 'the read failed'); };
        tx.onabort = function () { answer(tx.error || 'the read was aborted'); };
      } catch (e) {
        answer(e);
      }
    },

    // Puts `file` at `path` unless something else than a regular file is there that cannot go.
    place: function (path, file) {
      try {
        var there = FS.analyzePath(path);
        if (there.exists && !FS.isFile(there.object.mode)) {
          FS.rmdir(path);
        }
        FS.writeFile(path, file.contents);
        FS.utime(path, file.time, file.time);
      } catch (e) {
        PlanecareStorage.fail('cannot restore ' + path, e);
      }
    },
  },

  planecare_mount_storage__deps: ['$PlanecareStorage', 'planecare_storage_loaded'],
  planecare_mount_storage: function (folder) {
    var P = PlanecareStorage;
    P.s = { folder: UTF8ToString(folder), db: null, syncing: false, again: false, syncs: 0,
      failures: 0, copyFailed: false };
    Module['planecareStorage'] = P.s;
    var started = false;
    var start = function (records, dropped) {
      if (started) return;
      started = true;
      var copies = P.copies();
      var newer = dropped > 0;
      var paths = Object.keys(records).concat(Object.keys(copies).filter(function (p) {
        return !(p in records);
      }));
      paths.forEach(function (path) {
        var record = records[path];
        var copy = copies[path];
        // The copy is written with every save, IndexedDB after it: it is the newer unless the
        // copy could not be written.
        var use = copy && (!record || copy.time >= record.time) ? copy : record;
        if (use === copy && (!record || copy.time !== record.time)) newer = true;
        P.place(path, use);
      });
      // What IndexedDB lacks (a save lost with its page, a record dropped) is written now.
      if (newer && P.s.db) {
        try {
          P.syncNow(P.localFiles());
        } catch (e) {
          P.fail('cannot read ' + P.s.folder, e);
        }
      }
      _planecare_storage_loaded();
    };
    try {
      FS.mkdirTree(P.s.folder);
    } catch (e) {
      P.fail('cannot make ' + P.s.folder + '; kept for this visit only', e);
      start({}, 0);
      return;
    }
    if (typeof indexedDB === 'undefined') {
      err('W/store: this browser has no IndexedDB; ' + P.s.folder + ' is kept in the page\'s ' +
        'storage only');
      start({}, 0);
      return;
    }
    P.open(function (db) {
      P.s.db = db;
      if (!db) {
        start({}, 0);
        return;
      }
      P.readRecords(db, start);
    });
  },

  planecare_sync_storage__deps: ['$PlanecareStorage'],
  planecare_sync_storage: function () {
    var P = PlanecareStorage;
    if (!P.s) return;
    try {
      var files = P.localFiles();
      P.copyNow(files);
      P.syncNow(files);
    } catch (e) {
      P.fail('cannot read ' + P.s.folder, e);
    }
  },

  // Before a save reads the store again: a copy that another page (a second tab) saved since this
  // page last read or wrote the file takes its place, so the save keeps that page's keys.
  planecare_refresh_storage__deps: ['$PlanecareStorage'],
  planecare_refresh_storage: function () {
    var P = PlanecareStorage;
    if (!P.s) return;
    try {
      var copies = P.copies();
      var files = P.localFiles();
      Object.keys(copies).forEach(function (path) {
        var copy = copies[path];
        var mine = files[path];
        if (!mine || (copy.time >= mine.time && P.toText(copy.contents) !== P.toText(mine.contents))) {
          P.place(path, copy);
        }
      });
    } catch (e) {
      P.fail('cannot read what another page saved in ' + P.s.folder, e);
    }
  },
});

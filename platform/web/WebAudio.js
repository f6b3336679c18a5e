// The JavaScript side of WebAudio.cpp: one AudioContext, the music on a looping buffer source,
// effects on sources of their own by id, files decoded once from the page's file system. The
// context is made after the first frame and starts when the page first gets a touch, a click or
// a key (browsers allow sound only then), and that touch goes on to the game: what it plays (the
// play button's sparkle) sounds as the context starts. Module.planecareAudio is its state, for
// the page and for tests.
mergeInto(LibraryManager.library, {
  $PlanecareAudio__deps: ['$FS'],
  $PlanecareAudio: {
    ctx: null,
    musicGain: null,
    effectsGain: null,
    music: null, // {path, loop, source}
    effects: {}, // id -> {path, source, gain, stopped}
    started: 0, // effects started so far
    buffers: {}, // path -> Promise of an AudioBuffer (null when it cannot be decoded)
    unlockEvents: ['pointerdown', 'pointerup', 'touchend', 'mousedown', 'keydown'],

    clamp: function (v) { return Math.max(0, Math.min(1, v)); },

    buffer: function (path) {
      var A = PlanecareAudio;
      if (!(path in A.buffers)) {
        var bytes = null;
        try { bytes = FS.readFile(path); } catch (e) { bytes = null; }
        if (bytes === null && Module['planecareLater']) {
          // On its way with the levels' sounds (the music): decoded once it is here.
          A.buffers[path] = Module['planecareLater'].then(function () {
            delete A.buffers[path];
            return A.buffer(path);
          });
          return A.buffers[path];
        }
        A.buffers[path] = bytes === null ? Promise.resolve(null) :
          A.ctx.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength))
            .catch(function () {
              err('W/audio: cannot decode sound ' + path + '; playing nothing');
              return null;
            });
      }
      return A.buffers[path];
    },

    starting: false, // resume() asked for by a touch, the context not running yet
    musicVolume: 1,
    effectsVolume: 1,

    // The context is made once the first frame shows (Module.planecareAudio.create, called by
    // the page) or at the first touch, whichever comes first: making one takes tens of
    // milliseconds that the first frame need not wait for. The music asked for before waits.
    create: function () {
      var A = PlanecareAudio;
      if (A.ctx || A.none) return;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) {
        A.none = true;
        err('W/audio: this browser has no Web Audio; playing silently');
        return;
      }
      A.ctx = new Context();
      A.musicGain = A.ctx.createGain();
      A.musicGain.gain.value = A.musicVolume;
      A.musicGain.connect(A.ctx.destination);
      A.effectsGain = A.ctx.createGain();
      A.effectsGain.gain.value = A.effectsVolume;
      A.effectsGain.connect(A.ctx.destination);
      var onState = function () {
        if (A.ctx.state === 'running') {
          A.starting = false;
          A.unlockEvents.forEach(function (e) { document.removeEventListener(e, A.unlock, true); });
        }
      };
      A.ctx.onstatechange = onState;
      onState();
      if (A.music && !A.music.stopped) A.startMusic(A.music);
    },

    startMusic: function (music) {
      var A = PlanecareAudio;
      A.buffer(music.path).then(function (buffer) {
        if (!buffer || music.stopped || !A.ctx) return;
        var source = A.ctx.createBufferSource();
        source.buffer = buffer;
        source.loop = music.loop;
        source.connect(A.musicGain);
        source.start();
        music.source = source;
      });
    },

    unlock: function () {
      var A = PlanecareAudio;
      A.create();
      if (A.ctx && A.ctx.state !== 'running') {
        A.starting = true;
        A.ctx.resume();
      }
    },
  },

  planecare_audio_init__deps: ['$PlanecareAudio'],
  planecare_audio_init: function () {
    var A = PlanecareAudio;
    Module['planecareAudio'] = A;
    A.unlockEvents.forEach(function (e) { document.addEventListener(e, A.unlock, true); });
  },

  planecare_audio_shutdown__deps: ['$PlanecareAudio'],
  planecare_audio_shutdown: function () {
    var A = PlanecareAudio;
    if (A.ctx) {
      A.ctx.close();
      A.ctx = null;
    }
  },

  planecare_audio_play_music__deps: ['$PlanecareAudio', 'planecare_audio_stop_music'],
  planecare_audio_play_music: function (pathPtr, loop, volume) {
    var A = PlanecareAudio;
    _planecare_audio_stop_music();
    var music = { path: UTF8ToString(pathPtr), loop: !!loop, source: null, stopped: false };
    A.music = music;
    A.musicVolume = A.clamp(volume);
    if (!A.ctx) return; // started when the context is made
    A.musicGain.gain.value = A.musicVolume;
    A.startMusic(music);
  },

  planecare_audio_stop_music__deps: ['$PlanecareAudio'],
  planecare_audio_stop_music: function () {
    var A = PlanecareAudio;
    if (A.music) {
      A.music.stopped = true;
      if (A.music.source) A.music.source.stop();
      A.music = null;
    }
  },

  planecare_audio_music_volume__deps: ['$PlanecareAudio'],
  planecare_audio_music_volume: function (v) {
    var A = PlanecareAudio;
    A.musicVolume = A.clamp(v);
    if (A.ctx) A.musicGain.gain.value = A.musicVolume;
  },

  planecare_audio_play_effect__deps: ['$PlanecareAudio'],
  planecare_audio_play_effect: function (id, pathPtr, loop, pitch, pan, gain, volume) {
    var A = PlanecareAudio;
    if (!A.ctx) {
      _planecare_audio_effect_ended(id);
      return;
    }
    // Before the first touch the context is held: a short effect asked for then would sound
    // late, all at once, when it starts; it ends unheard instead (loops wait and play). The
    // first touch's own effects sound, a moment later as the context starts.
    if (A.ctx.state !== 'running' && !A.starting && !loop) {
      _planecare_audio_effect_ended(id);
      return;
    }
    var effect = { path: UTF8ToString(pathPtr), source: null, stopped: false };
    A.effects[id] = effect;
    A.effectsVolume = A.clamp(volume);
    A.effectsGain.gain.value = A.effectsVolume;
    A.buffer(effect.path).then(function (buffer) {
      if (effect.stopped || !A.ctx) return;
      if (!buffer) {
        delete A.effects[id];
        _planecare_audio_effect_ended(id);
        return;
      }
      var source = A.ctx.createBufferSource();
      source.buffer = buffer;
      source.loop = !!loop;
      if (pitch > 0) source.playbackRate.value = pitch;
      var g = A.ctx.createGain();
      g.gain.value = A.clamp(gain);
      var node = g;
      if (A.ctx.createStereoPanner) {
        var p = A.ctx.createStereoPanner();
        p.pan.value = Math.max(-1, Math.min(1, pan));
        g.connect(p);
        node = p;
      }
      node.connect(A.effectsGain);
      source.connect(g);
      source.onended = function () {
        if (A.effects[id] === effect) delete A.effects[id];
        if (!effect.stopped) _planecare_audio_effect_ended(id);
      };
      source.start();
      effect.source = source;
      A.started++;
    });
  },

  planecare_audio_stop_effect__deps: ['$PlanecareAudio'],
  planecare_audio_stop_effect: function (id) {
    var A = PlanecareAudio;
    var effect = A.effects[id];
    if (!effect) return;
    effect.stopped = true;
    if (effect.source) effect.source.stop();
    delete A.effects[id];
  },

  planecare_audio_effects_volume__deps: ['$PlanecareAudio'],
  planecare_audio_effects_volume: function (v) {
    var A = PlanecareAudio;
    A.effectsVolume = A.clamp(v);
    if (A.ctx) A.effectsGain.gain.value = A.effectsVolume;
  },
});

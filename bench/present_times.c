/* present_times.c: a preload library for bench/figures.py. It times the end of every frame
 * against the one before (the whole frame as the program runs it: events, update, drawing) and
 * writes the durations in milliseconds, one a line, to $PLANECARE_FRAME_LOG when the program
 * exits. A frame ends in SDL_RenderPresent, or, where the software window shows only what changed
 * (or nothing), in SDL_RenderFlush. It then hands the call on to SDL. Needs SDL2 and dlsym; built
 * by figures.py. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;

enum { kMaxFrames = 1 << 20 };
static float durations[kMaxFrames];
static int frames;
static double last = -1;

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void frameEnded(void) {
    const double now = nowMs();
    if (last >= 0 && frames < kMaxFrames) {
        durations[frames++] = (float)(now - last);
    }
    last = now;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*);
    if (real == NULL) {
        *(void**)(&real) = dlsym(RTLD_NEXT, "SDL_RenderPresent");
    }
    real(renderer);
    frameEnded();
}

int SDL_RenderFlush(SDL_Renderer* renderer) {
    static int (*real)(SDL_Renderer*);
    if (real == NULL) {
        *(void**)(&real) = dlsym(RTLD_NEXT, "SDL_RenderFlush");
    }
    const int result = real(renderer);
    frameEnded();
    return result;
}

__attribute__((destructor)) static void writeDurations(void) {
    const char* path = getenv("PLANECARE_FRAME_LOG");
    FILE* out = path != NULL ? fopen(path, "w") : NULL;
    if (out == NULL) {
        return;
    }
    for (int i = 0; i < frames; ++i) {
        fprintf(out, "%.3f\n", durations[i]);
    }
    fclose(out);
}

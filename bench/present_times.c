/* present_times.c: a preload library for bench/figures.py. It times the end of every frame
 * against the one before (the whole frame as the program runs it: events, update, drawing) and
 * writes the durations in milliseconds, one a line, to $PLANECARE_FRAME_LOG when the program
 * exits. A frame ends in SDL_RenderPresent, or, where the software window shows only what changed
 * (or nothing), in SDL_RenderFlush; a flush followed by SDL_LockTexture is the software renderer
 * flushing SDL's queue within a frame to draw turned quads itself, no frame's end. It hands each
 * call on to SDL. Needs SDL2 and dlsym; built by figures.py. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Texture SDL_Texture;
typedef struct SDL_Rect SDL_Rect;

enum { kMaxFrames = 1 << 20 };
static float durations[kMaxFrames];
static int frames;
static double last = -1;

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void frameEndedAt(double now) {
    if (last >= 0 && frames < kMaxFrames) {
        durations[frames++] = (float)(now - last);
    }
    last = now;
}

/* The time of the last flush while it may still be a frame's end (-1: none). */
static double flushed = -1;

static void commitFlush(void) {
    if (flushed >= 0) {
        frameEndedAt(flushed);
        flushed = -1;
    }
}

static void frameEnded(void) {
    commitFlush();
    frameEndedAt(nowMs());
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
    commitFlush();
    flushed = nowMs();
    return result;
}

int SDL_LockTexture(SDL_Texture* texture, const SDL_Rect* rect, void** pixels, int* pitch) {
    static int (*real)(SDL_Texture*, const SDL_Rect*, void**, int*);
    if (real == NULL) {
        *(void**)(&real) = dlsym(RTLD_NEXT, "SDL_LockTexture");
    }
    flushed = -1;
    return real(texture, rect, pixels, pitch);
}

__attribute__((destructor)) static void writeDurations(void) {
    commitFlush();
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

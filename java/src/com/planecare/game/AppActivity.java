// AppActivity: the host activity as a plain JVM sees it. It answers the game's four host calls by
// recording them (which method, on which thread) instead of showing adverts or opening pages, and
// declares the two native callbacks the game's library exports. Needs that library to be loaded
// (System.load) before a callback is made.
package com.planecare.game;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

public class AppActivity {
    // The game calls in from its own native thread; readers are on other threads.
    public static final List<String> calls = Collections.synchronizedList(new ArrayList<>());
    public static final List<String> callerThreads =
            Collections.synchronizedList(new ArrayList<>());

    private static void record(String method) {
        calls.add(method);
        callerThreads.add(Thread.currentThread().getName());
    }

    public static void openURL() { record("openURL"); }

    public static void openRateUs() { record("openRateUs"); }

    public static void ShowFullScreenAd() { record("ShowFullScreenAd"); }

    public static void ShowRewardedVideo() { record("ShowRewardedVideo"); }

    // A banner advert has loaded (true) or failed to (false).
    public static native void callScaleMyView(boolean result);

    // A rewarded video was closed (true) or not shown (false).
    public static native void callSetRewardedVideoClosed(boolean result);
}

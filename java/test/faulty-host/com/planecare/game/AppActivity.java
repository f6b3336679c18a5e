// AppActivity, faulty build: a host that lacks "openRateUs" and whose "ShowFullScreenAd" throws
// after recording the call. The game must skip the first and survive the second; everything else
// matches the regular host (java/src), so the same test driver runs against both.
package com.planecare.game;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

public class AppActivity {
    public static final List<String> calls = Collections.synchronizedList(new ArrayList<>());
    public static final List<String> callerThreads =
            Collections.synchronizedList(new ArrayList<>());

    private static void record(String method) {
        calls.add(method);
        callerThreads.add(Thread.currentThread().getName());
    }

    public static void openURL() { record("openURL"); }

    public static void ShowFullScreenAd() {
        record("ShowFullScreenAd");
        throw new IllegalStateException("no advert network in this host");
    }

    public static void ShowRewardedVideo() { record("ShowRewardedVideo"); }

    public static native void callScaleMyView(boolean result);

    public static native void callSetRewardedVideoClosed(boolean result);
}

// BridgeTest: drives the game's JNI library in a real JVM the way a phone's host does. The host
// classes live in their own class loader, as an app's classes do on a phone, so a lookup that
// went through the system class loader from a native thread would fail here too. Properties:
// planecare.jni (the library), planecare.hostClasses (the host build to run against),
// planecare.hostVariant ("full" or "faulty"), planecare.assets (the pictures).
package com.planecare.test;

import com.planecare.game.AppActivity;

import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;

public final class BridgeTest {
    private static int passed;
    private static int failed;

    private BridgeTest() {}

    public static void main(String[] args) throws Exception {
        URL[] urls = {
            BridgeTest.class.getProtectionDomain().getCodeSource().getLocation(),
            Path.of(System.getProperty("planecare.hostClasses")).toUri().toURL(),
        };
        int failures;
        try (URLClassLoader app =
                     new URLClassLoader("app", urls, ClassLoader.getPlatformClassLoader())) {
            failures = (int) app.loadClass(BridgeTest.class.getName()).getMethod("run").invoke(
                    null);
        }
        System.exit(failures == 0 ? 0 : 1);
    }

    private static void check(String what, boolean ok) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    private static void fromJavaThread(Runnable callback) throws InterruptedException {
        Thread t = new Thread(callback, "host-callback");
        t.start();
        t.join();
    }

    private static final float kFrame = 1.0f / 60.0f;
    private static final float kLandscapeRatio = 0.90234375f; // (768 - 75) / 768

    public static int run() throws Exception {
        boolean full = System.getProperty("planecare.hostVariant", "full").equals("full");
        System.load(System.getProperty("planecare.jni"));
        Path dir = Files.createTempDirectory("planecare-jvm");
        try {
            check("start hook logs one line under main", NativeTestSupport.logCount(
                    "D/main: native library loaded, starting the game") == 1);
            check("launch runs the main menu", NativeTestSupport.launch(
                    System.getProperty("planecare.assets", ""), dir.resolve("store").toString()));
            hostCalls(full);
            bannerCallback();
            videoCallback();
        } finally {
            NativeTestSupport.shutdown();
            try (Stream<Path> files = Files.walk(dir)) {
                files.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
            }
        }
        System.out.println(passed + " passed, " + failed + " failed");
        return failed;
    }

    private static void hostCalls(boolean full) {
        List<String> all =
                List.of("openURL", "openRateUs", "ShowFullScreenAd", "ShowRewardedVideo");
        for (String call : all) {
            check(call + " leaves no exception pending",
                    NativeTestSupport.bridge(call).equals("ok"));
        }
        // The faulty host lacks openRateUs; its ShowFullScreenAd throws after recording.
        List<String> expected =
                full ? all : List.of("openURL", "ShowFullScreenAd", "ShowRewardedVideo");
        check("host received " + expected + ", got " + AppActivity.calls,
                AppActivity.calls.equals(expected));
        check("host calls come from the engine's native thread, got " + AppActivity.callerThreads,
                AppActivity.callerThreads.stream().allMatch("planecare-native"::equals));

        String host = AppActivity.class.getName().replace('.', '/');
        String[][] lookups = {
            {host, "openURL", "()V", "called"},
            {host, "openRateUs", "()V", full ? "called" : "skipped"},
            {host, "openURL", "(I)V", "skipped"},
            {"com/planecare/game/NoSuchHost", "openURL", "()V", "skipped"},
        };
        for (String[] l : lookups) {
            String got = NativeTestSupport.hostCall(l[0], l[1], l[2]);
            check(l[0] + "." + l[1] + l[2] + ": expected " + l[3] + ", got " + got,
                    got.equals(l[3]));
        }
    }

    private static void bannerCallback() throws InterruptedException {
        check("scene starts unscaled", NativeTestSupport.sceneScaleY() == 1.0f);
        fromJavaThread(() -> AppActivity.callScaleMyView(false));
        NativeTestSupport.step(kFrame);
        check("false result is logged", NativeTestSupport.logCount("RESULT == 0") == 1);
        check("false result writes nothing", !NativeTestSupport.storeBool("isAdLoaded"));

        fromJavaThread(() -> AppActivity.callScaleMyView(true));
        check("banner work waits for the main thread", !NativeTestSupport.storeBool("isAdLoaded"));
        NativeTestSupport.step(kFrame);
        check("banner loaded is stored at the next frame",
                NativeTestSupport.storeBool("isAdLoaded"));
        check("ratio is stored", NativeTestSupport.storeFloat("AdScaleRatio") == kLandscapeRatio);
        NativeTestSupport.step(0.5f);
        float scaleY = NativeTestSupport.sceneScaleY();
        check("scene shrinks to " + kLandscapeRatio + " in 0.5 s, got " + scaleY,
                Math.abs(scaleY - kLandscapeRatio) < 1e-6f);
    }

    private static void videoCallback() throws InterruptedException {
        check("showing a video marks it open", !NativeTestSupport.storeBool("isVideoClosed"));
        fromJavaThread(() -> AppActivity.callSetRewardedVideoClosed(false));
        NativeTestSupport.step(kFrame);
        check("false result leaves the video open",
                !NativeTestSupport.storeBool("isVideoClosed"));
        fromJavaThread(() -> AppActivity.callSetRewardedVideoClosed(true));
        check("video work waits for the main thread",
                !NativeTestSupport.storeBool("isVideoClosed"));
        NativeTestSupport.step(kFrame);
        check("closed video is stored", NativeTestSupport.storeBool("isVideoClosed"));
    }
}

/*
 * Exercises three session helpers without a camera: lists walked by handle, the host's
 * registrations with their release state, and lockedCall, which asks an admit step for a source
 * before running a body on it. The tests pin which status each refusal gives and that a refused
 * call leaves earlier state as it was. The last one calls lockedCall from several threads on one
 * mutex.
 */
#include "enumerations.h"
#include "host_link.h"
#include "locked_call.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Serves as a non-null callback to register; the checks look at whether it is held, not at a call.
QXStatus anyCallback(uint32_t, const void*, uint32_t, uint32_t) {
    return 0;
}

TEST(EnumerationsTest, WalkHandsItemsOutFrontFirstThenReportsTheEnd) {
    qxsdk::HandleCounter handles;
    qxsdk::Enumerations<int> lists;
    const QXHandle walk = lists.open(handles.next(), {7, 8});
    EXPECT_NE(walk, 0u);
    uint32_t count = 0;
    EXPECT_EQ(lists.count(walk, &count), QX_OK);
    EXPECT_EQ(count, 2u);
    int item = 0;
    EXPECT_EQ(lists.next(walk, &item), QX_OK);
    EXPECT_EQ(item, 7);
    EXPECT_EQ(lists.next(walk, &item), QX_OK);
    EXPECT_EQ(item, 8);
    EXPECT_EQ(lists.next(walk, &item), QX_ERR_NO_DATA);
    EXPECT_EQ(lists.release(walk), QX_OK);
}

TEST(EnumerationsTest, UnknownHandlesAndMissingOutputsAreRefused) {
    qxsdk::Enumerations<int> lists;
    const QXHandle walk = lists.open(5, {1});
    uint32_t count = 0;
    int item = 0;
    EXPECT_EQ(lists.count(6, &count), QX_ERR_INVALID_HANDLE);
    EXPECT_EQ(lists.next(6, &item), QX_ERR_INVALID_HANDLE);
    // With a known handle and no output the parameter is at fault, so the status differs from that
    // of an unknown handle.
    EXPECT_EQ(lists.count(walk, nullptr), QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(lists.next(walk, nullptr), QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(lists.release(walk), QX_OK);
    // Releasing forgets the handle, so a second release is refused like a handle that was never
    // opened.
    EXPECT_EQ(lists.release(walk), QX_ERR_INVALID_HANDLE);
    EXPECT_EQ(lists.next(walk, &item), QX_ERR_INVALID_HANDLE);
}

TEST(HostLinkTest, RegistrationIsUndoneOnlyWithItsOwnHandle) {
    qxsdk::HostLink link;
    QXHandle registration = 0;
    EXPECT_EQ(link.registerDevice(nullptr, 1, 9, &registration), QX_ERR_INVALID_PARAMETER);
    EXPECT_EQ(link.registerDevice(anyCallback, 1, 9, nullptr), QX_ERR_INVALID_PARAMETER);
    // The third argument is the handle that a successful call hands back through the last one.
    EXPECT_EQ(link.registerDevice(anyCallback, 100, 9, &registration), QX_OK);
    EXPECT_EQ(registration, 9u);
    EXPECT_EQ(link.deviceContext, 100u);
    EXPECT_EQ(link.unregisterDevice(0), QX_ERR_INVALID_HANDLE);
    // The refused attempts with 0 and 8 must leave the registration in place, or the one with 9
    // below would fail.
    EXPECT_EQ(link.unregisterDevice(8), QX_ERR_INVALID_HANDLE);
    EXPECT_EQ(link.unregisterDevice(9), QX_OK);
    EXPECT_EQ(link.deviceCallback, nullptr);
    EXPECT_EQ(link.unregisterDevice(9), QX_ERR_INVALID_HANDLE);
}

TEST(HostLinkTest, ReleaseKindsLocksAndReleaseControl) {
    qxsdk::HostLink link;
    // The two kinds together make 3, so 0 selects nothing and 4 lies outside them. The last value
    // contains both kinds and is still refused for its other bits.
    for (const uint32_t bad : {0u, 4u, 0xFFFFFFFFu}) {
        EXPECT_EQ(link.selectKind(bad), QX_ERR_INVALID_PARAMETER) << bad;
    }
    EXPECT_EQ(link.kind, QX_RELEASE_KIND_PICTURE);
    EXPECT_EQ(link.selectKind(QX_RELEASE_KIND_THUMBNAIL | QX_RELEASE_KIND_PICTURE), QX_OK);
    EXPECT_EQ(link.kind, 3u);
    link.unlockUi();  // unbalanced: stays at zero
    link.lockUi();
    link.lockUi();
    link.unlockUi();
    // Two locks and one unlock leave 1; had the early unlock counted down to -1, this would be 0.
    EXPECT_EQ(link.locks, 1);
    link.enterReleaseControl(anyCallback, 4);
    EXPECT_TRUE(link.releaseControl);
    EXPECT_EQ(link.releaseContext, 4u);
    link.exitReleaseControl();
    EXPECT_FALSE(link.releaseControl);
    EXPECT_EQ(link.releaseCallback, nullptr);
}

TEST(LockedCallTest, BodyRunsOnlyOnAnAdmittedSourceAndUnderTheLock) {
    std::mutex mutex;
    int counter = 0;
    int* const source = &counter;
    const auto admit = [&](int*& out) {
        out = source;
        return QX_OK;
    };
    // Getting the admit step's status back, and not the body's QX_ERR_INTERNAL, shows that the
    // body was skipped.
    EXPECT_EQ(
        qxsdk::lockedCall<int*>(
            mutex, [](int*&) { return QX_ERR_DEVICE_GONE; }, [](int*) { return QX_ERR_INTERNAL; }),
        QX_ERR_DEVICE_GONE);
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                qxsdk::lockedCall<int*>(mutex, admit, [](int* held) {
                    ++*held;  // a race here is what the lock prevents
                    return QX_OK;
                });
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(counter, 4000);
}

}  // namespace

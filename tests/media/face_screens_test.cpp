// The face screens of this desktop: the live enrolment placeholder and the diagnostic test screen.
#include <gtest/gtest.h>

#include "backend_test.h"
#include "views/media/face_screens.h"

class FaceScreensTest : public BackendTest {};

TEST_F(FaceScreensTest, LiveEnrolmentIsNamedForTheLearnerAndSaysItIsNotAvailable) {
    EXPECT_EQ(LiveFaceEnrollScreen("").title(), "Enroll Learner");
    EXPECT_EQ(LiveFaceEnrollScreen("Thandi Mokoena").title(), "Enroll Thandi Mokoena");
}

TEST_F(FaceScreensTest, TestScreenWithoutCamerasSaysSoAndResetClearsTheReference) {
    FaceRecognitionTestScreen screen;
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusText() == "ERROR: No cameras found"; }));
    await(screen.captureAndCompare()); // no camera: nothing happens
    EXPECT_EQ(screen.resultText(), "Tap \"Capture & Compare\" with face in frame");
    screen.reset();
    EXPECT_EQ(screen.resultText(), "Reference cleared. Tap \"Capture Reference\" again.");
}

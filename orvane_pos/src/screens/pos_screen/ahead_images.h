// Images made on worker threads ahead of their first use: the pictures and icons of the first
// face are drawn while the rest of start-up (fonts, store, screen) runs, and the face finds
// them ready when it asks. Each image is known by the key of the cache it would be kept in; the
// first takeImageAheadOr() of a key waits for it if it is not ready yet, and hands it over once.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

struct ImageAhead {
  QString key;
  std::function<QImage()> make;  // runs on a worker thread: no pixmaps, no shared caches
};

// Makes the images in order on one worker thread. A key already waiting is not made again.
void makeImagesAhead(std::vector<ImageAhead> images);

// The image made ahead under `key` (waiting for it if needed); make() here when none was asked
// for, or when making it ahead failed (a failure is then handled where it always was).
QImage takeImageAheadOr(const QString& key, const std::function<QImage()>& make);

// Forgets every image not taken yet: the faces that would have asked for them are not shown.
// Workers still drawing finish, and what they draw is dropped.
void dropImagesAhead();

// How many images made ahead have not been taken yet.
int _imagesAheadWaiting();

#include "MapBuilder.h"

#include <QFileInfo>
#include <QMetaObject>

#include "ErrorCapture.h"
#include "MapBuild.h"
#include "Sound.h"

MapBuilder::MapBuilder(QObject *parent)
    : QObject(parent), worker([this] { run(); }), reaper([this] { freeMaps(); }) {
  // So that queued connections and signal spies can carry a result.
  qRegisterMetaType<MapBuilder::Result>();
}

MapBuilder::~MapBuilder() {
  current.fetch_add(1);
  {
    std::lock_guard<std::mutex> hold(lock);
    quitting = true;
    hasJob = false;
  }
  wake.notify_all();
  worker.join();
  {
    std::lock_guard<std::mutex> hold(trashLock);
    trashQuitting = true;
  }
  trashWake.notify_all();
  reaper.join();
}

void MapBuilder::build(const QString &path) { build(path, mapper::SoundPart()); }

void MapBuilder::build(const QString &path, const mapper::SoundPart &part) {
  const quint64 choice = current.fetch_add(1) + 1;
  building = true;
  sinceChoice.start();
  {
    std::lock_guard<std::mutex> hold(lock);
    waiting.choice = choice;
    waiting.path = path;
    waiting.part = part;
    hasJob = true;
  }
  wake.notify_all();
}

void MapBuilder::cancel() {
  current.fetch_add(1);
  building = false;
  {
    std::lock_guard<std::mutex> hold(lock);
    hasJob = false;
  }
  wake.notify_all();
}

void MapBuilder::discard(SoundMap &&map) {
  {
    std::lock_guard<std::mutex> hold(trashLock);
    trash.push_back(std::move(map));
  }
  trashWake.notify_all();
}

void MapBuilder::retire(Result &result, std::unique_ptr<GraphScene> scene) {
  // The scene shares the map's points: it lets go of them first, so that the last hold on them
  // is the freeing thread's.
  scene.reset();
  discard(std::move(result.map));
}

std::unique_ptr<GraphScene> MapBuilder::takeScene() { return std::move(delivering); }

void MapBuilder::freeMaps() {
  for (;;) {
    std::vector<SoundMap> old;
    {
      std::unique_lock<std::mutex> hold(trashLock);
      trashWake.wait(hold, [this] { return trashQuitting || !trash.empty(); });
      old.swap(trash);
      if (old.empty() && trashQuitting) return;
    }
    old.clear();
  }
}

void MapBuilder::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(lock);
      wake.wait(hold, [this] { return quitting || hasJob; });
      if (quitting) break;
      if (hasJob) {
        job = waiting;
        hasJob = false;
      }
    }
    if (job.choice != 0 && stillWanted(job.choice)) work(job);
  }
}

void MapBuilder::work(const Job &job) {
  const quint64 choice = job.choice;
  auto result = std::make_shared<Result>();
  std::unique_ptr<GraphScene> scene;
  result->path = job.path;
  int lastPercent = -1;
  bool built = false;
  QString failure;
  {
    Sound sound;
    ErrorCapture errors;
    if (sound.open(job.path)) {
      result->info = sound.asString();
      post({News::Opened, choice, 0, job.path, result->info, nullptr, nullptr});
      std::string note;
      result->part = mapper::resolvePart(job.part, sound.frames, sound.chans, &note);
      result->partNote = QString::fromStdString(note);
      result->soundFrames = sound.frames;
      result->rate = sound.srate;
      result->chans = sound.chans;
      const long long frames = result->part.to - result->part.from;
      result->frames = frames;
      // Gathered only on a pass over the whole sound (the builder keeps it for later parts).
      auto envelope = std::make_shared<analysis::Envelope>();
      const bool whole = mapper::isWholeSound(result->part, sound.frames);
      built = mapper::buildSoundMap(sound, result->map, result->part, [&](long long read) {
        if (!stillWanted(choice)) return false;
        const int percent = frames > 0 ? static_cast<int>(read * 100 / frames) : 100;
        if (percent != lastPercent) {
          lastPercent = percent;
          post({News::Progress, choice, percent, QString(), QString(), nullptr, nullptr});
        }
        return true;
      }, mapper::OnUnreadable::CountIt, whole ? envelope.get() : nullptr);
      if (whole) result->envelope = std::move(envelope);
      sound.close();
      // A compressed stream that ends before the length its header states is mapped as far as it
      // goes; the library's word on it (where it ends) goes with the map, for the status bar.
      if (built && sound.frames < result->soundFrames) {
        const QString said = errors.message().trimmed();
        const QString shortNote =
            said.isEmpty() ? tr("the stream ends at frame %1 of %2").arg(sound.frames).arg(result->soundFrames) : said;
        result->partNote = result->partNote.isEmpty() ? shortNote : result->partNote + QStringLiteral("; ") + shortNote;
      }
      if (built) {
        scene = std::make_unique<GraphScene>();
        built = scene->prepare(result->map, [&] { return !stillWanted(choice); });
      }
    } else {
      failure = errors.message();
      // The library said nothing: what can be seen from the outside.
      if (failure.isEmpty())
        failure = tr("Cannot open %1: %2")
                      .arg(QFileInfo(job.path).fileName(),
                           QFileInfo::exists(job.path) ? tr("not a sound file") : tr("no such file"));
    }
  }

  if (!stillWanted(choice)) {
    // The partial map can be big (a build dropped while colouring): not this thread's to free.
    retire(*result, std::move(scene));
    emit left(choice);
    return;
  }

  if (!built) {
    post({News::Failed, choice, 0, job.path, failure, nullptr, nullptr});
    return;
  }
  post({News::Ready, choice, 100, job.path, QString(), result, std::move(scene)});
}

void MapBuilder::post(News news) {
  bool wasEmpty;
  {
    std::lock_guard<std::mutex> hold(lock);
    wasEmpty = outbox.empty();
    outbox.push_back(std::move(news));
  }
  // The outbox, not the event, carries the news: one wake-up for all that piles up meanwhile.
  if (wasEmpty) QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void MapBuilder::deliver() {
  std::vector<News> arrived;
  {
    std::lock_guard<std::mutex> hold(lock);
    arrived.swap(outbox);
  }
  for (News &news : arrived) {
    if (!stillWanted(news.choice)) {
      if (news.result) retire(*news.result, std::move(news.scene));
      continue;
    }
    switch (news.kind) {
    case News::Opened:
      emit opened(news.path, news.message);
      break;
    case News::Progress:
      emit progress(news.percent);
      break;
    case News::Failed:
      building = false;
      emit failed(news.path, news.message);
      break;
    case News::Ready:
      building = false;
      news.result->seconds = sinceChoice.elapsed() / 1000.0;
      delivering = std::move(news.scene);
      emit ready(*news.result);
      // What the receivers did not keep (the scene too, when none took it) is freed on the
      // freeing thread.
      retire(*news.result, std::move(delivering));
      break;
    }
  }
}

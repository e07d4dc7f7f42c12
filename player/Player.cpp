#include "Player.h"

#include "mus.h"

bool Player::open(const QString &path) { return sound.open(path); }

bool Player::play()
{
  if (!sound.isOk()) return false;
  sound.play(stop);
  return true;
}

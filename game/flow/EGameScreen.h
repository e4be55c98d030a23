#pragma once

// The screen the level is on: waiting on the menu, being played, or finished.
enum class EGameScreen : int { MENU = 0, GAME = 1, OVER = 2 };

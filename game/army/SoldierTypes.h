#pragma once

// The kind of a unit on the battlefield. HUMAN units form the infantry rows of the fight,
// every other type the vehicle rows.
enum class ESoldierType : int { VEHICULE = 0, HUMAN = 1, GOLD = 2 };

enum class ESoldierSize : int { SMALL = 0, BIG = 1 };

// Matters only for a unit whose type is not HUMAN.
enum class EVehType : int { NONE = 0, JEEP = 1, TANK = 2 };

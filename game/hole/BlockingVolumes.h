#pragma once
#include "platform/core/Component.h"

// Marks level geometry that blocks the hole; it carries no behaviour of its own.
class BlockingVolumes : public sk::Component {
public:
    void OnFirstFrame() override {}
};

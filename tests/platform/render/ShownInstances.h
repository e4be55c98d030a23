#pragma once
// What a batcher shows, order aside: each batch's instances and the shadows, as sorted bytes,
// keyed by mesh and pass. Checks on the way that the upload holds every batch's instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/render/gl/SceneBatcher.h"

inline std::map<std::string, std::vector<std::string>> ShownInstances(const sk::SceneBatcher& b) {
    std::map<std::string, std::vector<std::string>> shown;
    auto bytes = [](const sk::Instance& i) {
        return std::string(reinterpret_cast<const char*>(&i), sizeof i);
    };
    for (const sk::Batch& batch : b.Batches()) {
        const std::string key = std::to_string(batch.mesh->Id()) + "/" + std::to_string(int(batch.pass));
        auto& list = shown[key];
        for (size_t k = 0; k < batch.instances.size(); ++k) {
            list.push_back(bytes(b.Upload()[batch.offset + k]));
            EXPECT_EQ(0,
                      std::memcmp(&b.Upload()[batch.offset + k], &batch.instances[k], sizeof(sk::Instance)));
        }
        if (list.empty()) shown.erase(key);
    }
    auto& shadows = shown["shadows"];
    for (size_t k = 0; k < b.ShadowCount(); ++k) shadows.push_back(bytes(b.Upload()[b.ShadowOffset() + k]));
    for (auto& [key, list] : shown) std::sort(list.begin(), list.end());
    return shown;
}

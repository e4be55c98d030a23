/*
 * Turns the records into JSON and back. Each record type has one function that names its fields
 * and hands them to a visitor; ToJson passes a Writer, FromJson a Reader, and the visitor picks
 * the conversion from the field's type at compile time. A campaign's attempts go through the same
 * functions again, one by one. A new field needs adding in its field function alone, as long as
 * its type is one that both visitors handle.
 */
#include "app/BalanceRecords.h"

#include <type_traits>

using nlohmann::json;

namespace app {
namespace {

// Each record's fields, once: `f(key, member)` for every one, in the order they are written.
template <class A, class F>
void AttemptFields(A& a, F&& f) {
    // The record type is a template parameter so that the same list takes a const record when
    // writing and a changeable one when reading.
    f("level", a.Level);
    f("scene", a.Scene);
    f("bonus", a.Bonus);
    f("try", a.Try);
    f("win", a.Win);
    f("share", a.Share);
    f("threshold", a.Threshold);
    f("swallowed", a.Swallowed);
    f("total", a.Total);
    f("moneyMenu", a.MoneyMenu);
    f("menuBuys", a.MenuBuys);
    f("moneyStart", a.MoneyStart);
    f("moneyEnd", a.MoneyEnd);
    f("playTime", a.PlayTime);
    f("releaseToEnd", a.ReleaseToEnd);
    f("walkTime", a.WalkTime);
}

template <class C, class F>
void CampaignFields(C& c, F&& f) {
    f("model", c.Model);
    f("seed", c.Seed);
    f("finished", c.Finished);
    f("stopped", c.Stopped);
    f("attempts", c.Attempts);
}

template <class E, class F>
void ExperimentFields(E& e, F&& f) {
    f("level", e.Level);
    f("scene", e.Scene);
    f("track", e.Track);
    f("trackLevel", e.TrackLevel);
    f("seed", e.Seed);
    f("win", e.Win);
    f("share", e.Share);
    f("threshold", e.Threshold);
    f("stopped", e.Stopped);
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

struct Writer {
    json& out;
    template <class T>
    void operator()(const char* key, const T& v) const {
        // An empty optional is written as null, not left out, because Reader requires each key to
        // be there.
        if constexpr (IsOptional<T>::value)
            out[key] = v ? json(*v) : json(nullptr);
        else if constexpr (IsVector<T>::value) {
            json list = json::array();
            for (const auto& x : v) list.push_back(ToJson(x));
            out[key] = std::move(list);
        } else
            out[key] = v;
    }
};

struct Reader {
    const json& in;
    template <class T>
    void operator()(const char* key, T& v) const {
        // at() throws on a missing key. Fields are read in list order, so those before the failing
        // one have already been overwritten.
        const json& x = in.at(key);
        if constexpr (IsOptional<T>::value) {
            if (x.is_null())
                v.reset();
            else
                v = x.get<typename T::value_type>();
        } else if constexpr (IsVector<T>::value) {
            // Cleared first, so reading into a used record replaces its list instead of adding to
            // it.
            v.clear();
            for (const json& e : x) FromJson(e, v.emplace_back());
        } else
            x.get_to(v);
    }
};

}  // namespace

json ToJson(const BalanceAttempt& a) {
    json j = json::object();
    AttemptFields(a, Writer{j});
    return j;
}
json ToJson(const BalanceCampaign& c) {
    json j = json::object();
    CampaignFields(c, Writer{j});
    return j;
}
json ToJson(const BalanceExperiment& e) {
    json j = json::object();
    ExperimentFields(e, Writer{j});
    return j;
}
void FromJson(const json& j, BalanceAttempt& a) {
    AttemptFields(a, Reader{j});
}
void FromJson(const json& j, BalanceCampaign& c) {
    CampaignFields(c, Reader{j});
}
void FromJson(const json& j, BalanceExperiment& e) {
    ExperimentFields(e, Reader{j});
}

}  // namespace app

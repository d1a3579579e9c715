#include "engine/geometry/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Faces with the given depths, appended to the pipeline in that order.
struct Faces {
  Faces(dvkPipeline& pipeline, const std::vector<float>& depths) {
    for (float depth : depths) {
      records.emplace_back();
      records.back().depth = depth;
      pipeline.add(&records.back());
    }
  }
  std::deque<dvkFace> records;
};

std::vector<const dvkFace*> walk(dvkPipeline& pipeline) {
  std::vector<const dvkFace*> order;
  pipeline.rewind();
  while (const dvkFace* face = pipeline.next()) order.push_back(face);
  return order;
}

std::vector<float> depths(dvkPipeline& pipeline) {
  std::vector<float> out;
  for (const dvkFace* face : walk(pipeline)) out.push_back(face->depth);
  return out;
}

TEST(Pipeline, AppendKeepsArrivalOrderAndEmptyingForgetsEverything) {
  dvkPipeline pipeline;
  Faces faces(pipeline, {1, 2, 3});
  EXPECT_EQ(depths(pipeline), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(pipeline.count, 3);
  pipeline.empty();
  EXPECT_EQ(pipeline.count, 0);
  EXPECT_TRUE(walk(pipeline).empty());
}

// Each case with no room for keys (the tape sort) and with room (the keyed sort).
TEST(Pipeline, SortPutsTheLargestDepthFirst) {
  struct Case {
    std::vector<float> in, out;
  };
  const Case cases[] = {
      {{}, {}},
      {{7}, {7}},
      {{1, 3, 2}, {3, 2, 1}},
      {{5, 4, 3, 2, 1}, {5, 4, 3, 2, 1}},
      {{1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}},
  };
  for (int room : {0, 8}) {
    for (const Case& c : cases) {
      dvkPipeline pipeline;
      pipeline.reserve(room);
      Faces faces(pipeline, c.in);
      pipeline.sort();
      EXPECT_EQ(depths(pipeline), c.out) << "room " << room;
      EXPECT_EQ(pipeline.count, static_cast<int>(c.in.size()));
    }
  }
}

TEST(Pipeline, EqualDepthsComeOutInTheTapeOrder) {
  struct Case {
    int faces;
    std::vector<int> order;
  };
  // Two equal faces keep their order; three come out reversed (F0 and F2 share tape 0,
  // which holds them back to front).
  const Case cases[] = {{2, {0, 1}}, {3, {2, 1, 0}}};
  for (int room : {0, 8}) {
    for (const Case& c : cases) {
      dvkPipeline pipeline;
      pipeline.reserve(room);
      Faces faces(pipeline, std::vector<float>(c.faces, 1.0f));
      pipeline.sort();
      std::vector<const dvkFace*> expected;
      for (int index : c.order) expected.push_back(&faces.records[index]);
      EXPECT_EQ(walk(pipeline), expected) << c.faces << " faces, room " << room;
    }
  }
}

TEST(Pipeline, RandomInputsSortIntoDepthOrderWithEveryFaceOnce) {
  std::mt19937 random(12345);
  for (int size : {2, 3, 8, 9, 31, 64, 100, 257, 1000}) {
    std::uniform_int_distribution<int> key(0, size / 3);  // plenty of ties
    std::vector<float> in;
    for (int i = 0; i < size; ++i) in.push_back(static_cast<float>(key(random)));
    dvkPipeline pipeline;
    pipeline.reserve(size);
    Faces faces(pipeline, in);
    pipeline.sort();
    std::vector<const dvkFace*> order = walk(pipeline);
    ASSERT_EQ(order.size(), in.size());
    EXPECT_EQ(pipeline.count, size);
    for (size_t i = 1; i < order.size(); ++i)
      ASSERT_GE(order[i - 1]->depth, order[i]->depth) << size << " at " << i;
    std::vector<const dvkFace*> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  }
}

// The four-tape sort step by step on face numbers, as the rules read: the order of ties and of
// NaN depths is whatever those steps give, and the sort must give exactly that.
std::vector<int> tapeOrder(const std::vector<float>& depth) {
  std::deque<int> tapes[4];
  for (int k = 0; k < static_cast<int>(depth.size()); ++k) tapes[k % 2].push_front(k);
  int source = 0;
  for (int run = 1; !tapes[source + 1].empty(); run *= 2) {
    int target = source ^ 2;
    std::deque<int>&a = tapes[source], &b = tapes[source + 1];
    for (int pair = 0; !a.empty() || !b.empty(); ++pair) {
      std::deque<int>& out = tapes[target + pair % 2];
      int qa = run, qb = run;
      for (;;) {
        bool fromA = qa > 0 && !a.empty(), fromB = qb > 0 && !b.empty();
        if (fromA && fromB) fromA = depth[a.front()] >= depth[b.front()];
        std::deque<int>* taken = fromA ? &a : fromB ? &b : nullptr;
        if (taken == nullptr) break;
        out.push_back(taken->front());
        taken->pop_front();
        --(fromA ? qa : qb);
      }
    }
    source = target;
  }
  return {tapes[source].begin(), tapes[source].end()};
}

TEST(Pipeline, SortGivesTheTapeOrderOfTiesAndNans) {
  std::mt19937 random(77);
  for (int round = 0; round < 300; ++round) {
    int size = static_cast<int>(random() % 70);
    std::vector<float> in;
    for (int i = 0; i < size; ++i)
      in.push_back(random() % 9 == 0 ? NAN : static_cast<float>(random() % 5));
    dvkPipeline pipeline;
    pipeline.reserve(70);
    Faces faces(pipeline, in);
    pipeline.sort();
    std::vector<const dvkFace*> expected;
    for (int index : tapeOrder(in)) expected.push_back(&faces.records[index]);
    ASSERT_EQ(walk(pipeline), expected) << "round " << round;
  }
}

TEST(Pipeline, SortOfNumbersGivesTheTapeOrderOfTiesAtEverySize) {
  std::mt19937 random(4242);
  for (int size = 0; size < 300; ++size) {
    for (bool caller : {false, true}) {
      // Few keys: long runs of ties; signed zeros compare equal and must stay in tape order.
      std::vector<float> in;
      for (int i = 0; i < size; ++i) {
        int key = static_cast<int>(random() % 6);
        in.push_back(key == 0 ? -0.0f : key == 1 ? 0.0f : static_cast<float>(key));
      }
      if (size == 299) {
        for (int i = 0; i < 2500; ++i) in.push_back(static_cast<float>(random() % 40));
      }
      dvkPipeline pipeline;
      pipeline.reserve(static_cast<int>(in.size()));
      Faces faces(pipeline, in);
      pipeline.sort(!caller);  // the caller that vouches for its keys, and the one that does not
      std::vector<const dvkFace*> expected;
      for (int index : tapeOrder(in)) expected.push_back(&faces.records[index]);
      ASSERT_EQ(walk(pipeline), expected) << "size " << in.size();
      EXPECT_EQ(pipeline.count, static_cast<int>(in.size()));
    }
  }
}

// Faces around the end of the room for keys, well past it, and with one NaN.
struct LongCase {
  int size, room;
  bool nan;
};
const LongCase longCases[] = {{4095, 4096, false},  {4096, 4096, false},   {4097, 4096, false},
                              {20000, 4096, false}, {20000, 20000, false}, {4096, 4096, true}};

TEST(Pipeline, LongListsGiveTheTapeOrder) {
  std::mt19937 random(99);
  for (const LongCase& c : longCases) {
    std::vector<float> in;
    for (int i = 0; i < c.size; ++i) in.push_back(static_cast<float>(random() % 300) - 100);
    if (c.nan) in[c.size / 3] = NAN;
    dvkPipeline pipeline;
    pipeline.reserve(c.room);
    Faces faces(pipeline, in);
    pipeline.sort(c.nan);
    std::vector<const dvkFace*> expected;
    for (int index : tapeOrder(in)) expected.push_back(&faces.records[index]);
    ASSERT_EQ(walk(pipeline), expected) << "size " << c.size << ", room " << c.room;
  }
}

TEST(Pipeline, MergeInterleavesWithTheMeshFaceFirstOnEqualDepth) {
  dvkPipeline scene, mesh;
  Faces sceneFaces(scene, {4, 2});
  Faces meshFaces(mesh, {5, 1});
  scene.merge(&mesh);
  EXPECT_EQ(depths(scene), (std::vector<float>{5, 4, 2, 1}));
  EXPECT_EQ(scene.count, 4);
  EXPECT_EQ(mesh.count, 0);
  EXPECT_EQ(mesh.tail, nullptr);

  dvkPipeline tiedScene, tiedMesh;
  Faces a(tiedScene, {3});
  Faces b(tiedMesh, {3});
  tiedScene.merge(&tiedMesh);
  EXPECT_EQ(walk(tiedScene), (std::vector<const dvkFace*>{&b.records[0], &a.records[0]}));
}

TEST(Pipeline, MergeKeepsTheTailOfWhicheverListRunsLonger) {
  struct Case {
    std::vector<float> scene, mesh, merged;
  };
  const Case cases[] = {
      {{9, 8, 1}, {5}, {9, 8, 5, 1}},  // the mesh runs out first
      {{9}, {5, 4, 3}, {9, 5, 4, 3}},  // the scene runs out first
      {{2, 1}, {6, 5}, {6, 5, 2, 1}},
  };
  for (const Case& c : cases) {
    dvkPipeline scene, mesh;
    Faces sceneFaces(scene, c.scene);
    Faces meshFaces(mesh, c.mesh);
    scene.merge(&mesh);
    EXPECT_EQ(depths(scene), c.merged);
    EXPECT_EQ(scene.tail->depth, c.merged.back());
    // Appending after the merge proves the circle is closed at the right face.
    dvkFace extra;
    extra.depth = -1;
    scene.add(&extra);
    EXPECT_EQ(depths(scene).back(), -1);
    EXPECT_EQ(depths(scene).front(), c.merged.front());
  }
}

TEST(Pipeline, MergeIntoAnEmptyListTakesTheOtherOverAndAnEmptyOneChangesNothing) {
  dvkPipeline scene, mesh;
  Faces meshFaces(mesh, {3, 2, 1});
  scene.merge(&mesh);
  EXPECT_EQ(depths(scene), (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(mesh.count, 0);
  EXPECT_TRUE(walk(mesh).empty());

  dvkPipeline empty;
  scene.merge(&empty);
  EXPECT_EQ(depths(scene), (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(scene.count, 3);
}

// The held merges must give exactly the order of the merges one by one, and leave the cursors
// as those do. contents[0] is the list merged into, the others are merged in turn.
void expectHeldMergesAsOneByOne(const std::vector<std::vector<float>>& contents, int room,
                                const std::string& label) {
  auto build = [&](std::deque<dvkPipeline>& pipelines, std::deque<Faces>& faces) {
    for (const auto& content : contents) {
      pipelines.emplace_back();
      faces.emplace_back(pipelines.back(), content);
      pipelines.back().sort();
      pipelines.back().rewind();
    }
  };
  std::deque<dvkPipeline> one, held;
  std::deque<Faces> oneFaces, heldFaces;
  build(one, oneFaces);
  build(held, heldFaces);
  const int lists = static_cast<int>(contents.size());
  for (int i = 1; i < lists; ++i) one[0].merge(&one[i]);
  held[0].reserve(room);
  held[0].holdMerges();
  for (int i = 1; i < lists; ++i) held[0].merge(&held[i]);
  held[0].releaseMerges();

  ASSERT_EQ(held[0].count, one[0].count) << label;
  // The same faces in the same places: compare list number and position within the list.
  auto places = [](dvkPipeline& pipeline, std::deque<Faces>& faces) {
    std::map<const dvkFace*, std::pair<int, int>> place;
    for (int k = 0; k < static_cast<int>(faces.size()); ++k)
      for (int i = 0; i < static_cast<int>(faces[k].records.size()); ++i)
        place[&faces[k].records[i]] = {k, i};
    std::vector<std::pair<int, int>> out;
    for (const dvkFace* face : walk(pipeline)) out.push_back(place.at(face));
    return out;
  };
  const bool cursorCleared = one[0].cursor == nullptr;
  EXPECT_EQ(held[0].cursor == nullptr, cursorCleared) << label;
  EXPECT_EQ(places(held[0], heldFaces), places(one[0], oneFaces)) << label;
  for (int i = 1; i < lists; ++i) {
    EXPECT_EQ(held[i].count, 0) << label;
    EXPECT_EQ(held[i].tail, nullptr) << label;
    EXPECT_EQ(held[i].cursor, nullptr) << label;
  }
}

// Equal depths across many lists, empty lists among them, a list merged into that already holds
// faces, NaN depths in any list, and room for all the faces, for some or for none.
TEST(Pipeline, HeldMergesGiveTheOrderOfTheMergesOneByOne) {
  std::mt19937 random(23);
  for (int round = 0; round < 300; ++round) {
    const int lists = static_cast<int>(random() % 12);
    const bool withNan = round % 10 == 9;
    std::vector<std::vector<float>> contents(lists + 1);
    int total = 0;
    for (auto& content : contents) {
      const int size = static_cast<int>(random() % 6);
      for (int i = 0; i < size; ++i) content.push_back(static_cast<float>(random() % 4));
      if (withNan && !content.empty() && random() % 2) content[random() % content.size()] = NAN;
    }
    if (round % 2) contents[0].clear();  // the scene list is empty at the frame's start
    for (const auto& content : contents) total += static_cast<int>(content.size());
    const int rooms[] = {total, static_cast<int>(random() % (total + 1)), 0};
    const int room = rooms[round % 3];
    expectHeldMergesAsOneByOne(contents, room,
                               "round " + std::to_string(round) + ", room " + std::to_string(room));
  }
}

TEST(Pipeline, HeldMergesOfLongListsGiveTheOrderOfTheMergesOneByOne) {
  std::mt19937 random(31);
  for (const LongCase& c : longCases) {
    // The list merged into and seven more, the last of them taking what is left.
    std::vector<std::vector<float>> contents(8);
    for (int i = 0; i < c.size; ++i)
      contents[std::min(i / (c.size / 8), 7)].push_back(static_cast<float>(random() % 50));
    if (c.nan) contents[5][3] = NAN;
    expectHeldMergesAsOneByOne(
        contents, c.room, "total " + std::to_string(c.size) + ", room " + std::to_string(c.room));
  }
}

}  // namespace

#include "connectivity/CC.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/FileMessages.h"
#include "core/OutputFile.h"
#include "core/RunEnd.h"
#include "core/TextBytes.h"
#include "core/TextFields.h"
#include "core/WholeFile.h"
#include "curves/ucfmesh.h"
#include "mesh/Solid.h"
#include "volume/Volume.h"

namespace Tessary {

CC::CC(Solid* right, Solid* left) { init(right, left); }

CC::CC(Solid* right, Solid* left, ucfmesh* fibers) {
  init(right, left);
  m_fibers = fibers;
}

void CC::init(Solid* right, Solid* left) {
  m_right = right;
  m_left = left;
  // 3 bw^4 weights (192 MiB): calloc hands out untouched zero pages, so only
  // the part a kernel fills costs memory.
  m_alloc_size = 3 * kBw * kBw * kBw * kBw;
  m_weights =
      static_cast<float*>(std::calloc(static_cast<std::size_t>(m_alloc_size), sizeof(float)));
  if (!m_weights) throw std::bad_alloc();
  m_total_entries = 0;
}

CC::~CC() { std::free(m_weights); }

void CC::clear_kernel() {
  std::fill(m_weights, m_weights + m_total_entries, 0.0f);
  m_total_entries = 0;
  m_kernel.clear();
  m_filing.clear();
  m_pairs.clear();
  m_pairs_upto = 0;
  m_order.clear();
  m_order_valid = false;
  m_nodes_valid = false;
  m_node_weights_valid = false;
}

// ---- Storage ----

void CC::reserveWeights(long long needed) {
  if (needed <= m_alloc_size) return;
  if (needed > INT_MAX) throw std::length_error("kernel too large");
  std::printf("adding memory for kernel\n");
  long long size = needed;
  const long long doubled = 2LL * m_alloc_size;
  if (needed == static_cast<long long>(m_alloc_size) + 1 && doubled <= INT_MAX) size = doubled;
  void* grown = std::realloc(m_weights, static_cast<std::size_t>(size) * sizeof(float));
  if (!grown) throw std::bad_alloc();
  m_weights = static_cast<float*>(grown);
  m_alloc_size = static_cast<int>(size);
}

int CC::newEntry(int a, int b, float w, unsigned char filing) {
  return appendEntry(EdgeKey(a, b), w, filing);
}

int CC::appendEntry(EdgeKey key, float w, unsigned char filing) {
  if (m_total_entries == m_alloc_size) reserveWeights(static_cast<long long>(m_total_entries) + 1);
  key.value = m_total_entries;
  const int e = static_cast<int>(m_kernel.size());
  m_kernel.push_back(key);
  m_filing.push_back(filing);
  m_weights[m_total_entries++] = w;
  m_order_valid = false;
  if (filing != kNotFiled) m_nodes_valid = false;
  return e;
}

void CC::syncPairs() const {
  if (m_pairs_upto == m_kernel.size()) return;
  m_pairs.reserve(m_kernel.size());
  // In entry order, so that a pair maps to the earliest entry that held it.
  for (; m_pairs_upto < m_kernel.size(); ++m_pairs_upto) {
    const EdgeKey& k = m_kernel[m_pairs_upto];
    m_pairs.insertIfAbsent(PairIndex::pack(k.first, k.second), static_cast<int>(m_pairs_upto));
  }
}

void CC::accumulate(int a, int b, double v) {
  syncPairs();
  const EdgeKey key(a, b);
  const auto [e, isNew] = m_pairs.findOrInsert(PairIndex::pack(key.first, key.second),
                                               static_cast<int>(m_kernel.size()));
  if (isNew) {
    appendEntry(key, static_cast<float>(v), kNotFiled);
    m_pairs_upto = m_kernel.size();
  } else {
    float& w = m_weights[m_kernel[e].value];
    w = static_cast<float>(static_cast<double>(w) + v);
    m_node_weights_valid = false;
  }
}

float CC::lookup(int a, int b, bool* found) const {
  syncPairs();
  const EdgeKey key(a, b);
  const int e = m_pairs.find(PairIndex::pack(key.first, key.second));
  if (found) *found = e >= 0;
  return e >= 0 ? m_weights[m_kernel[e].value] : 0.0f;
}

const std::vector<int>& CC::walk_order() {
  if (m_order_valid) return m_order;
  const std::size_t n = m_kernel.size();
  std::vector<std::uint64_t> keys(n);
  bool sorted = true;
  for (std::size_t e = 0; e < n; ++e) {
    keys[e] =
        (static_cast<std::uint64_t>(PairIndex::pack(m_kernel[e].first, m_kernel[e].second)) << 32) |
        e;
    if (e > 0 && keys[e] < keys[e - 1]) sorted = false;
  }
  if (!sorted) std::sort(keys.begin(), keys.end());
  m_order.resize(n);
  for (std::size_t e = 0; e < n; ++e) m_order[e] = static_cast<int>(keys[e] & 0xffffffffu);
  m_order_valid = true;
  return m_order;
}

namespace {

bool allFinite(const std::vector<float>& values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

void CC::buildNodeLists() {
  if (m_nodes_valid) return;
  const std::vector<int>& order = walk_order();
  m_node_start.assign(kIds + 2, 0);
  for (std::size_t e = 0; e < m_kernel.size(); ++e) {
    if (m_filing[e] == kNotFiled) continue;
    const EdgeKey& k = m_kernel[e];
    if (k.first == k.second) {
      ++m_node_start[k.first + 1];
    } else {
      ++m_node_start[k.first + 1];
      ++m_node_start[k.second + 1];
    }
  }
  for (int id = 0; id <= kIds; ++id) m_node_start[id + 1] += m_node_start[id];
  m_node_entry.assign(m_node_start[kIds + 1], 0);
  m_node_other.assign(m_node_start[kIds + 1], 0);
  m_node_weight.assign(m_node_start[kIds + 1], 0.0f);
  m_node_column.assign(m_node_start[kIds + 1], 0);
  std::vector<int> fill(m_node_start.begin(), m_node_start.end() - 1);
  // Filling in walk order leaves every list ascending by the other id, equal
  // pairs in the order read.
  auto file = [&](int id, int other, int e) {
    const int f = fill[id]++;
    m_node_entry[f] = e;
    m_node_other[f] = other;
    m_node_column[f] = static_cast<std::uint16_t>(other - 1);
    m_node_weight[f] = m_weights[m_kernel[e].value];
  };
  for (int e : order) {
    if (m_filing[e] == kNotFiled) continue;
    const EdgeKey& k = m_kernel[e];
    file(k.first, k.second, e);
    if (k.first != k.second) file(k.second, k.first, e);
  }
  m_nodes_valid = true;
  m_node_weights_valid = true;
  m_node_weights_finite = allFinite(m_node_weight);
}

void CC::syncNodeWeights() {
  if (m_node_weights_valid) return;
  m_node_weight.resize(m_node_entry.size());
  for (std::size_t f = 0; f < m_node_entry.size(); ++f)
    m_node_weight[f] = m_weights[m_kernel[m_node_entry[f]].value];
  m_node_weights_valid = true;
  m_node_weights_finite = allFinite(m_node_weight);
}

int CC::node_count(int id) {
  buildNodeLists();
  if (id < 1 || id > kIds) return 0;
  return m_node_start[id + 1] - m_node_start[id];
}

// ---- Files ----

namespace {

bool blankLine(const char* s, const char* end) {
  for (; s < end; ++s)
    if (!std::isspace(static_cast<unsigned char>(*s))) return false;
  return true;
}

// Three numbers as "%i %i %f" reads them, and nothing else but blanks.
bool parseKernelLine(const std::string& line, long& i, long& j, float& w) {
  const char* s = line.c_str();
  char* end = nullptr;
  errno = 0;
  i = std::strtol(s, &end, 0);
  if (end == s || errno) return false;
  s = end;
  j = std::strtol(s, &end, 0);
  if (end == s || errno) return false;
  s = end;
  w = std::strtof(s, &end);
  if (end == s) return false;
  return blankLine(end, line.c_str() + line.size());
}

}  // namespace

void CC::read_kernel(const char* path) {
  std::string text;
  if (!readWholeFile(path, text))
    Tessary::refuseInput("cannot open kernel file %s\n", Tessary::openCause(path, errno).c_str());
  const std::string notText = Tessary::notTextProblem(text, path);
  if (!notText.empty()) Tessary::refuseInput("%s\n", notText.c_str());
  // Lines end as any system ends them; a byte-order mark is not data.
  int lineNo = 0;
  std::string line;
  for (const std::string_view view : textLines(text)) {
    line.assign(view);
    ++lineNo;
    if (blankLine(line.data(), line.data() + line.size())) continue;
    long i = 0, j = 0;
    float w = 0.0f;
    if (!parseKernelLine(line, i, j, w))
      Tessary::refuseInput("cannot read line %i of kernel file %s\n", lineNo, path);
    if (i < 1 || i > kIds || j < 1 || j > kIds)
      Tessary::refuseInput("kernel id outside 1..%i on line %i of %s\n", kIds, lineNo, path);
    // A weight that is no number would make every measure of its row one
    // (an infinite weight is read: the measures say what it gives).
    if (std::isnan(w))
      Tessary::refuseInput("kernel weight %g on line %i of %s is not a number\n",
                           static_cast<double>(w), lineNo, path);
    // A diagonal entry is filed once, as the binary reader does, so that a
    // kernel gives one product whatever its file format.
    newEntry(static_cast<int>(i), static_cast<int>(j), w, kFiledOnce);
  }
}

void CC::read_kernel_bin(const char* path) {
  std::vector<unsigned char> bytes;
  if (!readWholeFile(path, bytes))
    Tessary::refuseInput("cannot open kernel file %s\n", Tessary::openCause(path, errno).c_str());
  const long long n = static_cast<long long>(bytes.size() / 12);
  if (n + m_total_entries > INT_MAX) Tessary::refuseInput("kernel file %s is too large\n", path);
  std::printf("m_total_entries %i\n", static_cast<int>(n));
  std::printf("K_ALLOC_SIZE %i\n", m_alloc_size);
  if (m_alloc_size < m_total_entries + n) {
    // Sized once, exactly; weights already held are kept.
    std::printf("adding memory for kernel\n");
    const std::size_t size = static_cast<std::size_t>(m_total_entries + n);
    void* grown = std::realloc(m_weights, size * sizeof(float));
    if (!grown) throw std::bad_alloc();
    m_weights = static_cast<float*>(grown);
    m_alloc_size = static_cast<int>(size);
  }
  std::printf("alloc'd %i\n", static_cast<int>(n));
  m_kernel.reserve(m_kernel.size() + n);
  m_filing.reserve(m_filing.size() + n);
  for (long long k = 0; k < n; ++k) {
    if (k % 1000000 == 0) std::printf("on entry %i\n", static_cast<int>(k));
    float rec[3];
    std::memcpy(rec, bytes.data() + 12 * k, 12);
    // Ids are whole numbers in 1..8 bw^2 (NaN is neither), weights numbers
    // (infinite ones included, as in text kernels): a record of anything
    // else is no kernel entry (an array of measures, a damaged file),
    // whichever record it is.
    if (!(rec[0] >= 1.0f && rec[0] < kIds + 1.0f && rec[1] >= 1.0f && rec[1] < kIds + 1.0f))
      Tessary::refuseInput("kernel id outside 1..%i in record %lld of %s\n", kIds, k, path);
    for (int at = 0; at < 2; ++at)
      if (rec[at] != std::trunc(rec[at]))
        Tessary::refuseInput("kernel id %g in record %lld of %s is not a whole number\n",
                             static_cast<double>(rec[at]), k, path);
    if (std::isnan(rec[2]))
      Tessary::refuseInput("kernel weight %g in record %lld of %s is not a number\n",
                           static_cast<double>(rec[2]), k, path);
    newEntry(static_cast<int>(rec[0]), static_cast<int>(rec[1]), rec[2], kFiledOnce);
  }
  std::printf("read first\n");
}

void CC::print_kernel(const char* path) {
  std::FILE* f = openOutput(path, "w");
  if (!f) refuseInput("cannot create kernel file %s\n", path);
  for (int e : walk_order()) {
    const EdgeKey& k = m_kernel[e];
    std::fprintf(f, "%i %i %f\n", k.first, k.second, static_cast<double>(m_weights[k.value]));
  }
  if (!closeOutput(f)) refuseInput("cannot write kernel file %s\n", path);
}

void CC::print_kernel_bin(const char* path) {
  std::FILE* f = openOutput(path, "wb");
  if (!f) refuseInput("cannot create kernel file %s\n", path);
  std::vector<float> buffer;
  buffer.reserve(3 * m_kernel.size());
  for (int e : walk_order()) {
    const EdgeKey& k = m_kernel[e];
    buffer.push_back(static_cast<float>(k.first));
    buffer.push_back(static_cast<float>(k.second));
    buffer.push_back(m_weights[k.value]);
  }
  // An empty kernel has no buffer to hand to fwrite.
  const bool ok = buffer.empty() ||
                  std::fwrite(buffer.data(), sizeof(float), buffer.size(), f) == buffer.size();
  if (!ok || !closeOutput(f)) refuseInput("cannot write kernel file %s\n", path);
}

void CC::vector_kernel_product(const float* in, float* out) {
  buildNodeLists();
  syncNodeWeights();
  // Gathered per output id: id o's list ascends by the other id, so out[o]
  // receives the same terms in the same order as when every input id k
  // scatters over its own list in ascending k.
  // Inputs the product skips read as 0 here.
  std::vector<float> x(in, in + kIds);
  for (float& v : x)
    if (!(static_cast<double>(std::fabs(v)) > 1e-10)) v = 0.0f;
  const float* w = m_node_weight.data();
  const std::uint16_t* col = m_node_column.data();
  const int* start = m_node_start.data() + 1;
  if (m_node_weights_finite) {
    // A skipped input adds w * 0 = +-0, which leaves a sum of non-zero
    // start unchanged, as skipping it would: no branch in the inner loop.
    for (int o = 0; o < kIds; ++o) {
      float sum = 0.0f;
      for (int f = start[o]; f < start[o + 1]; ++f) sum += w[f] * x[col[f]];
      out[o] = sum;
    }
  } else {
    for (int o = 0; o < kIds; ++o) {
      float sum = 0.0f;
      for (int f = start[o]; f < start[o + 1]; ++f) {
        const float xk = x[col[f]];
        if (xk != 0.0f) sum += w[f] * xk;
      }
      out[o] = sum;
    }
  }
}

// ---- Grid helpers ----

double CC::vertex_sine(int i) { return std::sin(Solid::point_on_sphere(i, kBw).theta()); }

double CC::ring_weight(int k) {
  const int f = k % kHemi;
  const int r = f / (2 * kBw);
  return std::sin(M_PI * (2 * r + 1) / (4 * kBw));
}

}  // namespace Tessary

#include "TavrinCore/song/SongFades.h"

#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

using namespace songcoding;

SongFades SongFades::make(double in, double out, double inShape, double outShape) {
  return {clampSeconds(in), clampSeconds(out), shapeLimit(inShape), shapeLimit(outShape)};
}

SongFades SongFades::decode(const json::Reader& reader) {
  SongFades f;
  f.inSeconds = clampSeconds(reader.optNumber("inSeconds").value_or(0));
  f.outSeconds = clampSeconds(reader.optNumber("outSeconds").value_or(0));
  f.inShape = shapeLimit(reader.optNumber("inShape").value_or(0));
  f.outShape = shapeLimit(reader.optNumber("outShape").value_or(0));
  return f;
}

json::Value SongFades::encode() const {
  json::Value v = json::Value::object();
  v["inSeconds"] = inSeconds;
  v["outSeconds"] = outSeconds;
  if (inShape != 0) v["inShape"] = inShape;
  if (outShape != 0) v["outShape"] = outShape;
  return v;
}

}  // namespace tavrin

// The on-demand module's entry for the onboarding's animations: rlottie parses and draws them.
#include "onboarding/AnimationView.h"

#include <rlottie.h>

namespace {

// Adapts one parsed rlottie animation to the interface the view draws through, and owns it for as
// long as the adapter lives.
class LottieAnimation final : public quellix::VectorAnimation {
public:
    explicit LottieAnimation(std::unique_ptr<rlottie::Animation> animation) : m_animation(std::move(animation)) {}

    int frameCount() const override { return int(m_animation->totalFrame()); }
    double frameRate() const override { return m_animation->frameRate(); }
    void render(int frame, QImage &image) const override
    {
        // The surface wraps the image's own pixels, so rlottie draws straight into them and the
        // image must hold 32-bit pixels. The row length is passed in bytes because rows may be
        // padded.
        rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(image.width()),
                                 size_t(image.height()), size_t(image.bytesPerLine()));
        m_animation->renderSync(size_t(frame), surface, true);
    }

private:
    std::unique_ptr<rlottie::Animation> m_animation;
};

} // namespace

extern "C" quellix::VectorAnimation *quellix_ondemand_parseAnimation(const QByteArray &json, const QString &name)
{
    // The last argument turns off rlottie's model cache, so an earlier animation loaded under the
    // same name is not returned in place of this data.
    std::unique_ptr<rlottie::Animation> animation =
        rlottie::Animation::loadFromData(json.toStdString(), name.toStdString(), "", false);
    // Null tells the caller that the data did not parse; otherwise the caller receives a heap
    // object that nothing here keeps track of.
    return animation ? new LottieAnimation(std::move(animation)) : nullptr;
}

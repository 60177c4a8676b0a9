#pragma once
#include "draw/transition.h"

// The two images are the faces of a card turning through p * pi about the
// vertical axis through its centre, seen in perspective from 2 half-heights
// of image 1 away. Image 0 faces the viewer at p = 0, image 1 at p = 1; the
// face turned towards the viewer is drawn, row by row, without an operator.
class FlipTransition final : public Transition {
public:
    FlipTransition();

    std::unique_ptr<Transition> clone() const override;
    void start(RenderSurface* outgoing, int32_t direction, RenderSurface* incoming) override;
    void draw(DrawTarget& target, Point pos) override;

    // 0 or 1: the image whose face was drawn last (at start: 1 when hiding).
    int current_face() const { return m_face; }

private:
    struct Face {
        double half_width = 0; // in half-heights of image 1
        double half_height = 0;
    };

    void draw_face(DrawTarget& target, Point centre, int face, double cosine, double sine);

    Point m_size; // of image 1, or of image 0 when there is no image 1
    Face m_faces[2];
    int m_face = 0;
};

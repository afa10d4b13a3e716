// Navigation between the five pages, the hover faces of the buttons, the user-type choice of
// the key wizard and the help answers; none of it involves the host.

var NAV_ITEMS = ['navCheck', 'navCertificate', 'navLink', 'navUpdate', 'navHelp'];

// Shows page k (1 to 5) and makes its navigation item the only current one.
function showPage(k) {
    for (var i = 1; i <= NAV_ITEMS.length; i++) {
        $('#' + NAV_ITEMS[i - 1]).attr('class', i == k ? 'nav' + i + '_cur' : 'nav' + i);
        $('#page' + i).toggle(i == k);
    }
}

$(document).ready(function() {
    $.each(NAV_ITEMS, function(i, id) {
        $('#' + id).click(function() {
            showPage(i + 1);
            if (id == 'navCertificate') showTab(1);
        });
    });
    $('#linkTo').click(function() { showPage(3); });

    $('.sBtn').hover(
        function() { $(this).addClass('sBtnHover'); },
        function() { $(this).removeClass('sBtnHover'); });
    $('.checkBtn a, .checkBtn2 a')
        .hover(
            function() { $(this).addClass('hover'); },
            function() { $(this).removeClass('hover'); });

    $('#userPublic').click(function() { mark_user_type(true); });
    $('#userCertificate').click(function() { mark_user_type(false); });

    $('.problem').click(function() { $(this).next('.answer').toggle(); });

    // Every start begins as a certificate user.
    userTypeSelected(1);
});
